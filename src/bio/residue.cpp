/*
 * Holds the residue table and the lookups around it, and turns element letters into atomic
 * numbers. A residue name goes through find_residue_info_index to a row number,
 * residue_info_checked gives the row's data, and residue_kind_of reduces the row's kind to a
 * broader class. expand_one_letter goes the other way, from a sequence letter to a residue name.
 * The lookups contain literal row numbers, so the table's order and the code depend on each other.
 * The element functions are separate from the table and share only the habit of ignoring letter
 * case.
 */
#include "bio/residue.hpp"

#include "elements/element.hpp"

namespace brevantis::bio {
namespace {

using K = ResidueInfoKind;

// Changes ASCII letters only and does not depend on the locale: 'a' is 97 and becomes 65, 'A'.
// Digits and other bytes pass through unchanged, which names such as "5MU" need.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// Row positions are part of the contract, and the fourth value of each row repeats its position.
// Rows 0 to 326 have three-character names, 327 to 334 one-character names, 335 to 341 the
// D-prefixed nucleotides and 342 to 366 the other two-character names. Row 367 closes the table
// with the UNKNOWN kind. Inserting, removing or moving a row means updating the literal numbers in
// find_residue_info_index and expand_one_letter, as well as the fourth value of each row that
// moves.
const std::array<ResidueInfo, kResidueTableSize> RESIDUE_TABLE{{
    {"ALA", 89.0932f, 'A', 0, 1, 7, K::AA},       {"ARG", 175.209f, 'R', 1, 1, 15, K::AA},
    {"ASN", 132.118f, 'N', 2, 1, 8, K::AA},       {"ABA", 103.120f, 'a', 3, 1, 9, K::AA},
    {"ASP", 133.103f, 'D', 4, 1, 7, K::AA},       {"ASX", 100.096f, 'B', 5, 1, 6, K::AA},
    {"CYS", 121.158f, 'C', 6, 1, 7, K::AA},       {"CSH", 283.284f, 's', 7, 1, 17, K::AA},
    {"GLN", 146.144f, 'Q', 8, 1, 10, K::AA},      {"GLU", 147.129f, 'E', 9, 1, 9, K::AA},
    {"GLX", 114.123f, 'Z', 10, 1, 8, K::AA},      {"GLY", 75.067f, 'G', 11, 1, 5, K::AA},
    {"HIS", 156.162f, 'H', 12, 1, 10, K::AA},     {"ILE", 131.173f, 'I', 13, 1, 13, K::AA},
    {"LEU", 131.173f, 'L', 14, 1, 13, K::AA},     {"LYS", 147.196f, 'K', 15, 1, 15, K::AA},
    {"MET", 149.211f, 'M', 16, 1, 11, K::AA},     {"MSE", 196.106f, 'm', 17, 1, 11, K::AA},
    {"ORN", 132.161f, 'a', 18, 1, 12, K::AA},     {"PHE", 165.189f, 'F', 19, 1, 11, K::AA},
    {"PRO", 115.130f, 'P', 20, 1, 9, K::AA},      {"SER", 105.093f, 'S', 21, 1, 7, K::AA},
    {"THR", 119.119f, 'T', 22, 1, 9, K::AA},      {"TRP", 204.225f, 'W', 23, 1, 12, K::AA},
    {"TYR", 181.189f, 'Y', 24, 1, 11, K::AA},     {"UNK", 103.120f, 'X', 25, 1, 9, K::AA},
    {"VAL", 117.146f, 'V', 26, 1, 11, K::AA},     {"SEC", 168.053f, 'U', 27, 1, 7, K::AA},
    {"PYL", 255.313f, 'O', 28, 1, 21, K::AA},     {"SEP", 185.072f, 's', 29, 1, 8, K::AA},
    {"TPO", 199.099f, 't', 30, 1, 10, K::AA},     {"PCA", 129.114f, 'e', 31, 1, 7, K::AA},
    {"CSO", 137.158f, 'c', 32, 1, 7, K::AA},      {"PTR", 261.168f, 'y', 33, 1, 12, K::AA},
    {"KCX", 190.197f, 'k', 34, 1, 14, K::AA},     {"CSD", 153.157f, 'c', 35, 1, 7, K::AA},
    {"LLP", 375.314f, 'k', 36, 1, 22, K::AA},     {"CME", 197.276f, 'c', 37, 1, 11, K::AA},
    {"MLY", 174.241f, 'k', 38, 1, 18, K::AA},     {"DAL", 89.093f, 'a', 39, 1, 7, K::AAD},
    {"TYS", 261.252f, 'y', 40, 1, 11, K::AA},     {"OCS", 169.156f, 'c', 41, 1, 7, K::AA},
    {"M3L", 189.275f, 'k', 42, 1, 21, K::AA},     {"FME", 177.221f, 'm', 43, 1, 11, K::AA},
    {"ALY", 188.224f, 'k', 44, 1, 16, K::AA},     {"HYP", 131.130f, 'p', 45, 1, 9, K::AA},
    {"CAS", 225.141f, 'c', 46, 1, 12, K::AA},     {"CRO", 319.313f, 't', 47, 1, 17, K::AA},
    {"CSX", 137.158f, 'c', 48, 1, 7, K::AA},      {"DPR", 115.130f, 'p', 49, 1, 9, K::AAD},
    {"DGL", 147.129f, 'e', 50, 1, 9, K::AAD},     {"DVA", 117.146f, 'v', 51, 1, 11, K::AAD},
    {"CSS", 153.223f, 'c', 52, 1, 7, K::AA},      {"DPN", 165.189f, 'f', 53, 1, 11, K::AAD},
    {"DSN", 105.093f, 's', 54, 1, 7, K::AAD},     {"DLE", 131.173f, 'l', 55, 1, 13, K::AAD},
    {"HIC", 169.181f, 'h', 56, 1, 11, K::AA},     {"NLE", 131.173f, 'l', 57, 1, 13, K::AA},
    {"MVA", 131.173f, 'v', 58, 1, 13, K::AA},     {"MLZ", 160.214f, 'k', 59, 1, 16, K::AA},
    {"CR2", 275.260f, 'g', 60, 1, 13, K::AA},     {"SAR", 89.093f, 'g', 61, 1, 7, K::AA},
    {"DAR", 175.209f, 'r', 62, 1, 15, K::AAD},    {"DLY", 146.188f, 'k', 63, 1, 14, K::AAD},
    {"YCM", 178.209f, 'c', 64, 1, 10, K::AA},     {"NRQ", 347.389f, 'm', 65, 1, 17, K::AA},
    {"CGU", 191.139f, 'e', 66, 1, 9, K::AA},      {"0TD", 179.194f, 'd', 67, 1, 9, K::AA},
    {"MLE", 145.200f, 'l', 68, 1, 15, K::AA},     {"DAS", 133.103f, 'd', 69, 1, 7, K::AAD},
    {"DTR", 204.225f, 'w', 70, 1, 12, K::AAD},    {"CXM", 193.221f, 'm', 71, 1, 11, K::AA},
    {"TPQ", 211.171f, 'y', 72, 1, 9, K::AA},      {"DCY", 121.158f, 'c', 73, 1, 7, K::AAD},
    {"DSG", 132.118f, 'n', 74, 1, 8, K::AAD},     {"DTY", 181.189f, 'y', 75, 1, 11, K::AAD},
    {"DHI", 156.162f, 'h', 76, 1, 10, K::AAD},    {"MEN", 146.144f, 'n', 77, 1, 10, K::AA},
    {"DTH", 119.119f, 't', 78, 1, 9, K::AAD},     {"SAC", 147.129f, 's', 79, 1, 9, K::AA},
    {"DGN", 146.144f, 'q', 80, 1, 10, K::AAD},    {"AIB", 103.120f, 'a', 81, 1, 9, K::AA},
    {"SMC", 135.185f, 'c', 82, 1, 9, K::AA},      {"IAS", 133.103f, 'd', 83, 1, 7, K::AA},
    {"CIR", 175.186f, 'r', 84, 1, 13, K::AA},     {"BMT", 201.263f, 't', 85, 1, 19, K::AA},
    {"DIL", 131.173f, 'i', 86, 1, 13, K::AAD},    {"FGA", 147.129f, 'e', 87, 1, 9, K::AA},
    {"PHI", 291.086f, 'f', 88, 1, 10, K::AA},     {"CRQ", 344.322f, 'q', 89, 1, 16, K::AA},
    {"SME", 165.211f, 'm', 90, 1, 11, K::AA},     {"GHP", 167.162f, 'g', 91, 1, 9, K::AA},
    {"MHO", 165.211f, 'm', 92, 1, 11, K::AA},     {"NEP", 235.134f, 'h', 93, 1, 10, K::AA},
    {"TRQ", 234.208f, 'w', 94, 1, 10, K::AA},     {"TOX", 236.224f, 'w', 95, 1, 12, K::AA},
    {"ALC", 171.237f, 'a', 96, 1, 17, K::AA},     {"3FG", 183.161f, ' ', 97, 1, 9, K::AA},
    {"SCH", 167.250f, 'c', 98, 1, 9, K::AA},      {"MDO", 197.191f, 'a', 99, 1, 11, K::AA},
    {"MAA", 103.120f, 'a', 100, 1, 9, K::AA},     {"GYS", 305.286f, 's', 101, 1, 15, K::AA},
    {"MK8", 145.200f, 'l', 102, 1, 15, K::AA},    {"CR8", 354.340f, 'h', 103, 1, 16, K::AA},
    {"KPI", 216.234f, 'k', 104, 1, 16, K::AA},    {"SCY", 163.195f, 'c', 105, 1, 9, K::AA},
    {"DHA", 87.077f, 's', 106, 1, 5, K::AA},      {"OMY", 231.633f, 'y', 107, 1, 10, K::AA},
    {"CAF", 241.140f, 'c', 108, 1, 12, K::AA},    {"0AF", 220.225f, 'w', 109, 1, 12, K::AA},
    {"SNN", 114.103f, 'n', 110, 1, 6, K::AA},     {"MHS", 169.181f, 'h', 111, 1, 11, K::AA},
    {"MLU", 145.200f, ' ', 112, 1, 15, K::AAD},   {"SNC", 150.156f, 'c', 113, 1, 6, K::AA},
    {"PHD", 213.083f, 'd', 114, 1, 8, K::AA},     {"B3E", 161.156f, 'e', 115, 1, 11, K::AA},
    {"MEA", 179.216f, 'f', 116, 1, 13, K::AA},    {"MED", 149.211f, 'm', 117, 1, 11, K::AAD},
    {"OAS", 147.129f, 's', 118, 1, 9, K::AA},     {"GL3", 91.132f, 'g', 119, 1, 5, K::AA},
    {"FVA", 145.156f, 'v', 120, 1, 11, K::AA},    {"PHL", 151.206f, 'f', 121, 1, 13, K::AA},
    {"CRF", 342.349f, 't', 122, 1, 18, K::AA},    {"OMZ", 231.633f, ' ', 123, 1, 10, K::AA},
    {"BFD", 198.102f, 'd', 124, 1, 6, K::AA},     {"MEQ", 160.171f, 'q', 125, 1, 12, K::AA},
    {"DAB", 118.134f, 'a', 126, 1, 10, K::AA},    {"AGM", 189.235f, 'r', 127, 1, 17, K::AA},
    {"PSU", 324.181f, 'u', 128, 2, 13, K::RNA},   {"5MU", 338.208f, 'u', 129, 2, 15, K::RNA},
    {"7MG", 379.263f, 'g', 130, 2, 18, K::RNA},   {"OMG", 377.247f, 'g', 131, 2, 16, K::RNA},
    {"UR3", 338.208f, 'u', 132, 2, 15, K::RNA},   {"OMC", 337.223f, 'c', 133, 2, 16, K::RNA},
    {"2MG", 377.247f, 'g', 134, 2, 16, K::RNA},   {"H2U", 326.197f, 'u', 135, 2, 15, K::RNA},
    {"4SU", 340.247f, 'u', 136, 2, 13, K::RNA},   {"OMU", 338.208f, 'u', 137, 2, 15, K::RNA},
    {"4OC", 351.250f, 'c', 138, 2, 18, K::RNA},   {"MA6", 375.274f, 'a', 139, 2, 18, K::RNA},
    {"M2G", 391.274f, 'g', 140, 2, 18, K::RNA},   {"1MA", 361.248f, 'a', 141, 2, 16, K::RNA},
    {"6MZ", 361.248f, 'a', 142, 2, 16, K::RNA},   {"CCC", 385.161f, 'c', 143, 2, 13, K::RNA},
    {"2MA", 361.248f, 'a', 144, 2, 16, K::RNA},   {"1MG", 377.247f, 'g', 145, 2, 16, K::RNA},
    {"5BU", 403.077f, 'u', 146, 2, 12, K::RNA},   {"MIA", 461.430f, 'a', 147, 2, 24, K::RNA},
    {"DOC", 291.198f, 'c', 148, 2, 14, K::DNA},   {"8OG", 363.221f, 'g', 149, 2, 14, K::DNA},
    {"5CM", 321.224f, 'c', 150, 2, 16, K::DNA},   {"3DR", 198.111f, ' ', 151, 2, 11, K::DNA},
    {"BRU", 387.078f, 'u', 152, 2, 12, K::DNA},   {"CBR", 386.093f, 'c', 153, 2, 13, K::DNA},
    {"HOH", 18.015f, ' ', 154, 0, 2, K::HOH},     {"DOD", 20.028f, ' ', 155, 0, 2, K::HOH},
    {"HEM", 616.487f, ' ', 156, 0, 32, K::ELS},   {"SO4", 96.063f, ' ', 157, 0, 0, K::BUF},
    {"GOL", 92.094f, ' ', 158, 0, 8, K::BUF},     {"EDO", 62.068f, ' ', 159, 0, 6, K::BUF},
    {"NAG", 221.208f, ' ', 160, 0, 15, K::PYR},   {"PO4", 94.971f, ' ', 161, 0, 0, K::ELS},
    {"ACT", 59.044f, ' ', 162, 0, 3, K::BUF},     {"PEG", 106.120f, ' ', 163, 0, 10, K::ELS},
    {"MAN", 180.156f, ' ', 164, 0, 12, K::PYR},   {"FAD", 785.550f, ' ', 165, 0, 33, K::ELS},
    {"BMA", 180.156f, ' ', 166, 0, 12, K::PYR},   {"ADP", 427.201f, ' ', 167, 0, 15, K::ELS},
    {"DMS", 78.133f, ' ', 168, 0, 6, K::BUF},     {"ACE", 44.053f, ' ', 169, 1, 4, K::ELS},
    {"NH2", 16.023f, ' ', 170, 1, 2, K::ELS},     {"MPD", 118.174f, ' ', 171, 0, 14, K::BUF},
    {"MES", 195.237f, ' ', 172, 0, 13, K::ELS},   {"NAD", 663.425f, ' ', 173, 0, 27, K::ELS},
    {"NAP", 743.405f, ' ', 174, 0, 28, K::ELS},   {"TRS", 122.143f, ' ', 175, 0, 12, K::BUF},
    {"ATP", 507.181f, ' ', 176, 0, 16, K::ELS},   {"PG4", 194.226f, ' ', 177, 0, 18, K::ELS},
    {"GDP", 443.201f, 'g', 178, 2, 15, K::ELS},   {"FUC", 164.156f, ' ', 179, 0, 12, K::PYR},
    {"FMT", 46.025f, ' ', 180, 0, 2, K::BUF},     {"GAL", 180.156f, ' ', 181, 0, 12, K::PYR},
    {"PGE", 150.173f, ' ', 182, 0, 14, K::BUF},   {"FMN", 456.344f, ' ', 183, 0, 21, K::ELS},
    {"PLP", 247.142f, ' ', 184, 0, 10, K::ELS},   {"EPE", 238.305f, ' ', 185, 0, 18, K::ELS},
    {"SF4", 351.640f, ' ', 186, 0, 0, K::ELS},    {"BME", 78.133f, ' ', 187, 0, 6, K::ELS},
    {"CIT", 192.124f, ' ', 188, 0, 8, K::BUF},    {"BE7", 357.156f, ' ', 189, 0, 5, K::BUF},
    {"MRD", 118.174f, ' ', 190, 0, 14, K::BUF},   {"MHA", 190.154f, ' ', 191, 0, 10, K::BUF},
    {"BU3", 90.121f, ' ', 192, 0, 10, K::BUF},    {"PGO", 76.094f, ' ', 193, 0, 8, K::BUF},
    {"BU2", 90.121f, ' ', 194, 0, 10, K::BUF},    {"PDO", 76.094f, ' ', 195, 0, 8, K::BUF},
    {"BU1", 90.121f, ' ', 196, 0, 10, K::BUF},    {"PG6", 266.331f, ' ', 197, 0, 26, K::BUF},
    {"1BO", 74.122f, ' ', 198, 0, 10, K::BUF},    {"PE7", 342.449f, ' ', 199, 0, 30, K::BUF},
    {"PG5", 178.226f, ' ', 200, 0, 18, K::BUF},   {"TFP", 407.496f, ' ', 201, 0, 24, K::BUF},
    {"DHD", 160.082f, ' ', 202, 0, 4, K::BUF},    {"PEU", 1221.460f, ' ', 203, 0, 112, K::BUF},
    {"TAU", 125.147f, ' ', 204, 0, 7, K::BUF},    {"SBT", 74.122f, ' ', 205, 0, 10, K::BUF},
    {"SAL", 138.121f, ' ', 206, 0, 6, K::BUF},    {"IOH", 60.095f, ' ', 207, 0, 8, K::BUF},
    {"IPA", 60.095f, ' ', 208, 0, 8, K::BUF},     {"PIG", 150.173f, ' ', 209, 0, 14, K::BUF},
    {"B3P", 282.334f, ' ', 210, 0, 26, K::BUF},   {"BTB", 209.240f, ' ', 211, 0, 19, K::BUF},
    {"NHE", 207.290f, ' ', 212, 0, 17, K::BUF},   {"C8E", 306.438f, ' ', 213, 0, 34, K::BUF},
    {"OTE", 306.438f, ' ', 214, 0, 34, K::BUF},   {"PE4", 354.436f, ' ', 215, 0, 34, K::BUF},
    {"XPE", 458.541f, ' ', 216, 0, 42, K::BUF},   {"PE8", 370.436f, ' ', 217, 0, 34, K::BUF},
    {"P33", 326.383f, ' ', 218, 0, 30, K::BUF},   {"N8E", 350.491f, ' ', 219, 0, 38, K::BUF},
    {"2OS", 468.493f, ' ', 220, 0, 36, K::BUF},   {"1PS", 201.243f, ' ', 221, 0, 11, K::BUF},
    {"CPS", 614.877f, ' ', 222, 0, 58, K::BUF},   {"DMX", 257.349f, ' ', 223, 0, 19, K::BUF},
    {"MPO", 209.263f, ' ', 224, 0, 15, K::BUF},   {"GCD", 176.124f, ' ', 225, 0, 8, K::PYR},
    {"DXG", 192.124f, ' ', 226, 0, 8, K::BUF},    {"CM5", 494.573f, ' ', 227, 0, 42, K::BUF},
    {"ACA", 131.173f, ' ', 228, 1, 13, K::BUF},   {"ACN", 58.079f, ' ', 229, 0, 6, K::BUF},
    {"CCN", 41.052f, ' ', 230, 0, 3, K::BUF},     {"GLC", 180.156f, ' ', 231, 0, 12, K::PYR},
    {"DR6", 1527.900f, ' ', 232, 0, 142, K::BUF}, {"NH4", 18.038f, ' ', 233, 0, 4, K::BUF},
    {"AZI", 42.020f, ' ', 234, 0, 0, K::BUF},     {"BNG", 306.395f, ' ', 235, 0, 30, K::PYR},
    {"BOG", 292.369f, ' ', 236, 0, 28, K::PYR},   {"BGC", 180.156f, ' ', 237, 0, 12, K::PYR},
    {"BCN", 163.172f, ' ', 238, 0, 13, K::BUF},   {"BRO", 79.904f, ' ', 239, 0, 0, K::BUF},
    {"CAC", 136.989f, ' ', 240, 0, 6, K::BUF},    {"CBX", 46.025f, ' ', 241, 0, 2, K::BUF},
    {"ACY", 60.052f, ' ', 242, 0, 4, K::BUF},     {"CBM", 60.052f, ' ', 243, 0, 4, K::BUF},
    {"CLO", 35.453f, ' ', 244, 0, 0, K::BUF},     {"3CO", 58.933f, ' ', 245, 0, 0, K::BUF},
    {"NCO", 161.116f, ' ', 246, 0, 18, K::BUF},   {"CU1", 63.546f, ' ', 247, 0, 0, K::BUF},
    {"CYN", 26.017f, ' ', 248, 0, 0, K::BUF},     {"MA4", 508.600f, ' ', 249, 0, 44, K::BUF},
    {"TAR", 150.087f, ' ', 250, 0, 6, K::BUF},    {"GLO", 180.156f, ' ', 251, 0, 12, K::BUF},
    {"MTL", 182.172f, ' ', 252, 0, 14, K::BUF},   {"SOR", 182.172f, ' ', 253, 0, 14, K::BUF},
    {"DMU", 482.562f, ' ', 254, 0, 42, K::BUF},   {"DDQ", 201.349f, ' ', 255, 0, 27, K::BUF},
    {"DMF", 73.094f, ' ', 256, 0, 7, K::BUF},     {"DIO", 88.105f, ' ', 257, 0, 8, K::BUF},
    {"DOX", 88.105f, ' ', 258, 0, 8, K::BUF},     {"12P", 546.646f, ' ', 259, 0, 50, K::BUF},
    {"SDS", 266.397f, ' ', 260, 0, 26, K::BUF},   {"LMT", 510.615f, ' ', 261, 0, 46, K::BUF},
    {"EOH", 46.068f, ' ', 262, 0, 6, K::BUF},     {"EEE", 88.105f, ' ', 263, 0, 8, K::BUF},
    {"EGL", 62.068f, ' ', 264, 0, 6, K::BUF},     {"FLO", 18.998f, ' ', 265, 0, 0, K::BUF},
    {"TRT", 352.508f, ' ', 266, 0, 36, K::BUF},   {"FCY", 121.158f, ' ', 267, 0, 7, K::BUF},
    {"FRU", 180.156f, ' ', 268, 0, 12, K::BUF},   {"GBL", 86.089f, ' ', 269, 0, 6, K::BUF},
    {"GPX", 505.165f, ' ', 270, 0, 14, K::BUF},   {"HTO", 148.200f, ' ', 271, 0, 16, K::BUF},
    {"HTG", 294.408f, ' ', 272, 0, 26, K::BUF},   {"B7G", 278.342f, ' ', 273, 0, 26, K::BUF},
    {"C10", 422.596f, ' ', 274, 0, 46, K::BUF},   {"16D", 116.205f, ' ', 275, 0, 16, K::BUF},
    {"HEZ", 118.174f, ' ', 276, 0, 14, K::BUF},   {"IOD", 126.904f, ' ', 277, 0, 0, K::BUF},
    {"IDO", 126.904f, ' ', 278, 0, 0, K::BUF},    {"ICI", 192.124f, ' ', 279, 0, 8, K::BUF},
    {"ICT", 192.124f, ' ', 280, 0, 8, K::BUF},    {"TLA", 150.087f, ' ', 281, 0, 6, K::BUF},
    {"LAT", 342.296f, ' ', 282, 0, 22, K::BUF},   {"LBT", 342.296f, ' ', 283, 0, 22, K::BUF},
    {"LDA", 229.402f, ' ', 284, 0, 31, K::BUF},   {"MN3", 54.938f, ' ', 285, 0, 0, K::BUF},
    {"MRY", 122.120f, ' ', 286, 0, 10, K::BUF},   {"MOH", 32.042f, ' ', 287, 0, 4, K::BUF},
    {"BEQ", 342.517f, ' ', 288, 0, 38, K::BUF},   {"C15", 336.554f, ' ', 289, 0, 38, K::BUF},
    {"MG8", 321.410f, ' ', 290, 0, 31, K::BUF},   {"POL", 60.095f, ' ', 291, 0, 8, K::BUF},
    {"NO3", 62.005f, ' ', 292, 0, 0, K::BUF},     {"JEF", 597.822f, ' ', 293, 0, 63, K::BUF},
    {"P4C", 324.367f, ' ', 294, 0, 28, K::BUF},   {"CE1", 538.755f, ' ', 295, 0, 58, K::BUF},
    {"DIA", 144.258f, ' ', 296, 0, 20, K::BUF},   {"CXE", 378.544f, ' ', 297, 0, 42, K::BUF},
    {"IPH", 94.111f, ' ', 298, 0, 6, K::BUF},     {"PIN", 302.368f, ' ', 299, 0, 18, K::BUF},
    {"15P", 1529.830f, ' ', 300, 0, 140, K::BUF}, {"CRY", 92.094f, ' ', 301, 0, 8, K::BUF},
    {"PGR", 76.094f, ' ', 302, 0, 8, K::BUF},     {"PGQ", 76.094f, ' ', 303, 0, 8, K::BUF},
    {"SPD", 145.246f, ' ', 304, 0, 19, K::BUF},   {"SPK", 206.372f, ' ', 305, 0, 30, K::BUF},
    {"SPM", 202.340f, ' ', 306, 0, 26, K::BUF},   {"SUC", 342.296f, ' ', 307, 0, 22, K::PYR},
    {"TBU", 74.122f, ' ', 308, 0, 10, K::BUF},    {"TMA", 74.145f, ' ', 309, 0, 12, K::BUF},
    {"TEP", 180.164f, ' ', 310, 0, 8, K::BUF},    {"SCN", 58.082f, ' ', 311, 0, 0, K::BUF},
    {"TRE", 342.296f, ' ', 312, 0, 22, K::PYR},   {"ETF", 100.040f, ' ', 313, 0, 3, K::BUF},
    {"144", 122.143f, ' ', 314, 0, 12, K::BUF},   {"UMQ", 496.589f, ' ', 315, 0, 44, K::BUF},
    {"URE", 60.055f, ' ', 316, 0, 4, K::BUF},     {"YT3", 88.906f, ' ', 317, 0, 0, K::BUF},
    {"ZN2", 65.380f, ' ', 318, 0, 0, K::BUF},     {"FE2", 55.845f, ' ', 319, 0, 0, K::BUF},
    {"3NI", 58.693f, ' ', 320, 0, 0, K::BUF},     {"SIA", 0.000f, ' ', 321, 0, 0, K::PYR},
    {"XYP", 0.000f, ' ', 322, 0, 0, K::PYR},      {"A2G", 0.000f, ' ', 323, 0, 0, K::PYR},
    {"GLA", 0.000f, ' ', 324, 0, 0, K::PYR},      {"NDG", 0.000f, ' ', 325, 0, 0, K::PYR},
    {"NGA", 0.000f, ' ', 326, 0, 0, K::PYR},      {"A", 347.221f, 'A', 327, 2, 14, K::RNA},
    {"C", 323.197f, 'C', 328, 2, 14, K::RNA},     {"G", 363.221f, 'G', 329, 2, 14, K::RNA},
    {"I", 348.206f, 'I', 330, 2, 13, K::RNA},     {"U", 324.181f, 'U', 331, 2, 13, K::RNA},
    {"N", 214.110f, 'N', 332, 2, 11, K::RNA},     {"F", 18.998f, ' ', 333, 0, 0, K::BUF},
    {"K", 39.098f, ' ', 334, 0, 0, K::BUF},       {"DA", 331.222f, 'A', 335, 2, 14, K::DNA},
    {"DC", 307.197f, 'C', 336, 2, 14, K::DNA},    {"DG", 347.221f, 'G', 337, 2, 14, K::DNA},
    {"DI", 332.207f, 'I', 338, 2, 13, K::DNA},    {"DT", 322.208f, 'T', 339, 2, 15, K::DNA},
    {"DU", 308.182f, 'U', 340, 2, 13, K::DNA},    {"DN", 198.111f, 'N', 341, 2, 14, K::DNA},
    {"AG", 107.868f, ' ', 342, 0, 0, K::BUF},     {"AL", 26.982f, ' ', 343, 0, 0, K::BUF},
    {"BA", 137.327f, ' ', 344, 0, 0, K::BUF},     {"BR", 79.904f, ' ', 345, 0, 0, K::BUF},
    {"CA", 40.078f, ' ', 346, 0, 0, K::BUF},      {"CD", 112.411f, ' ', 347, 0, 0, K::BUF},
    {"CL", 35.453f, ' ', 348, 0, 0, K::BUF},      {"CM", 60.052f, ' ', 349, 0, 4, K::BUF},
    {"CN", 27.025f, ' ', 350, 0, 0, K::BUF},      {"CO", 58.933f, ' ', 351, 0, 0, K::BUF},
    {"CS", 132.905f, ' ', 352, 0, 0, K::BUF},     {"CU", 63.546f, ' ', 353, 0, 0, K::BUF},
    {"FE", 55.845f, ' ', 354, 0, 0, K::BUF},      {"HG", 200.590f, ' ', 355, 0, 0, K::BUF},
    {"LI", 6.941f, ' ', 356, 0, 0, K::BUF},       {"MG", 24.305f, ' ', 357, 0, 0, K::BUF},
    {"MN", 54.938f, ' ', 358, 0, 0, K::BUF},      {"NA", 22.990f, ' ', 359, 0, 0, K::BUF},
    {"NI", 58.693f, ' ', 360, 0, 0, K::BUF},      {"NO", 30.006f, ' ', 361, 0, 0, K::ELS},
    {"PB", 207.200f, ' ', 362, 0, 0, K::BUF},     {"RB", 85.468f, ' ', 363, 0, 0, K::BUF},
    {"SR", 87.620f, ' ', 364, 0, 0, K::BUF},      {"Y1", 88.906f, ' ', 365, 0, 0, K::BUF},
    {"ZN", 65.380f, ' ', 366, 0, 0, K::BUF},      {"", 0.0f, ' ', 367, 0, 0, K::UNKNOWN},
}};

// Picks the search by the length of the name, so each search covers only the rows with names of
// that length. Padding counts as part of the name: "A" gives 327, but "A  " is searched as a
// three-character name and is not found. Callers therefore need to pass names without blanks.
uint16_t find_residue_info_index(std::string_view name) {
  switch (name.size()) {
    case 1: {
      // One-character names ignore case, so 'a' and 'A' both give 327. The numbers must match rows
      // 327 to 334, where U comes before N.
      switch (upper(name[0])) {
        case 'A':
          return 327;
        case 'C':
          return 328;
        case 'G':
          return 329;
        case 'I':
          return 330;
        case 'U':
          return 331;
        case 'N':
          return 332;
        case 'F':
          return 333;
        case 'K':
          return 334;
        default:
          return kResidueNotFound;
      }
    }
    // Two-character names are compared as given, without a change of case: "ZN" gives 366, but
    // "Zn" is not found.
    case 2: {
      // A leading '+' is another spelling of the 'D' prefix, so "+A" and "DA" both lead to row
      // 335.
      if (name[0] == '+' || name[0] == 'D') {
        // The letters and the rows run in parallel, in the table's order A, C, G, I, T, U, N. For
        // "DT" the letter T is at position 4, which gives row 339.
        constexpr std::string_view kBases = "ACGITUN";
        constexpr uint16_t kRows[] = {335, 336, 337, 338, 339, 340, 341};
        const size_t base = kBases.find(name[1]);
        // A second character that is not a base falls through to the scan below instead of ending
        // the search here.
        if (base != std::string_view::npos) return kRows[base];
      }
      // Starts after the D-prefixed rows, which the branch above has already dealt with, and stops
      // at 366, the last row with a two-character name.
      for (uint16_t row = 342; row <= 366; ++row) {
        if (RESIDUE_TABLE[row].name == name) return row;
      }
      return kResidueNotFound;
    }
    case 3: {
      // The upper-case copy makes three-character names independent of case, so "hoh" is found as
      // "HOH". The caller's text is not changed.
      const char key[3] = {upper(name[0]), upper(name[1]), upper(name[2])};
      // The length is given explicitly because key has no terminating NUL. The view is used only
      // while key is in scope.
      const std::string_view upper_name(key, 3);
      // Scans in table order and returns the first match. Names near the front, such as the common
      // amino acids, are found after few comparisons, while an unknown name costs all 327.
      for (uint16_t row = 0; row <= 326; ++row) {
        if (RESIDUE_TABLE[row].name == upper_name) return row;
      }
      // These spellings have no rows of their own and are tried once the scan has failed. "TRY"
      // leads to the row of TRP.
      if (upper_name == "TRY") return 23;
      // Both water spellings lead to the row of HOH. If that row moves, this number must move with
      // it.
      if (upper_name == "WAT" || upper_name == "H2O") return 154;
      return kResidueNotFound;
    }
    // Covers the empty name and names of four or more characters, so the cases above can index
    // their characters without a further length test.
    default:
      return kResidueNotFound;
  }
}

// Returns a copy of the row, so what the caller does with it can't alter the table.
std::optional<ResidueInfo> residue_info_checked(size_t index) {
  // The index is unsigned, so this single comparison covers the whole range. A negative number
  // converted to size_t becomes very large and gives none as well.
  if (index >= kResidueTableSize) return std::nullopt;
  return RESIDUE_TABLE[index];
}

// The kind's numeric value is the position in kNames, so the names must keep the numeric order of
// the enumerators, and kind must be one of the twelve, with a value from 0 to 11.
std::string_view kind_name(ResidueInfoKind kind) {
  constexpr std::string_view kNames[] = {"UNKNOWN", "AA",  "AAD", "PAA", "MAA", "RNA",
                                         "DNA",     "BUF", "HOH", "PYR", "KET", "ELS"};
  return kNames[static_cast<size_t>(kind)];
}

// Folds the twelve table kinds into eight broader ones. The D-amino acid DAL, for example, has
// kind AAD and comes out as AminoAcid, just like ALA with kind AA.
ResidueKind residue_kind_of(ResidueInfoKind kind) {
  // There is no default case, so compilers that check switches over enums can report a kind added
  // later but not handled here.
  switch (kind) {
    case K::AA:
    case K::AAD:
    case K::PAA:
    case K::MAA:
      return ResidueKind::AminoAcid;
    case K::RNA:
      return ResidueKind::Rna;
    case K::DNA:
      return ResidueKind::Dna;
    case K::BUF:
      return ResidueKind::Buffer;
    case K::HOH:
      return ResidueKind::Water;
    case K::PYR:
    case K::KET:
      return ResidueKind::Saccharide;
    // The result follows the kind stored in the table and nothing else about the residue: GDP has
    // a one-letter code there, but its kind ELS makes it a Ligand.
    case K::ELS:
      return ResidueKind::Ligand;
    // Leaves the switch for the shared return below, which also catches a value that is not one of
    // the enumerators.
    case K::UNKNOWN:
      break;
  }
  return ResidueKind::Unknown;
}

// Gives the residue name for a sequence letter, or none if the letter has no meaning for that
// kind. The same letter can differ by kind: 'A' is "ALA" for AA, "A" for RNA and "DA" for DNA. The
// view refers to static text, so it outlives the call.
std::optional<std::string_view> expand_one_letter(char code, ResidueInfoKind kind) {
  // Case is dropped, so a lower-case code gives the standard residue. MSE has the code 'm' in the
  // table, but 'm' expands to "MET", and a modified residue is not recovered by going through its
  // letter.
  const char c = upper(code);
  // Also protects the array index below: after this test c - 'A' lies between 0 and 25.
  if (c < 'A' || c > 'Z') return std::nullopt;
  // Only AA itself is expanded. AAD, PAA and MAA reach the end of the function and give none.
  if (kind == K::AA) {
    // One entry for each letter from A to Z. 'K' is at position 10 and gives "LYS"; 'X' is at 23
    // and gives "UNK".
    constexpr std::string_view kAmino[26] = {"ALA", "ASX", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE",
                                             "",    "LYS", "LEU", "MET", "ASN", "PYL", "PRO", "GLN", "ARG",
                                             "SER", "THR", "SEC", "VAL", "TRP", "UNK", "TYR", "GLX"};
    const std::string_view name = kAmino[c - 'A'];
    // An empty entry marks a letter without a residue, reported as none so that callers never
    // receive an empty name.
    if (name.empty()) return std::nullopt;
    return name;
  }
  if (kind == K::RNA || kind == K::DNA) {
    // The two base sets differ in T: the RNA set leaves it out, so 'T' gives "DT" for DNA and none
    // for RNA. Both sets accept U.
    constexpr std::string_view kRna = "ACGINU";
    constexpr std::string_view kDnaBases = "ACGINTU";
    constexpr std::string_view kDna[] = {"DA", "DC", "DG", "DI", "DN", "DT", "DU"};
    if (kind == K::RNA) {
      // This position only tells whether the letter is allowed. It can't serve as a row offset,
      // because kRna has N before U and the table has U before N.
      const size_t at = kRna.find(c);
      if (at == std::string_view::npos) return std::nullopt;
      // The second string repeats the order of rows 327 to 332. For 'N' it gives position 5 and so
      // row 332, where the position in kRna, 4, would have led to U. The search can't fail, since
      // both strings hold the same six letters.
      return RESIDUE_TABLE[327 + std::string_view("ACGIUN").find(c)].name;
    }
    const size_t at = kDnaBases.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    // kDna runs parallel to kDnaBases, in an order of its own that differs from the table rows:
    // 'T' is at position 5 and gives "DT".
    return kDna[at];
  }
  return std::nullopt;
}

// Maps an upper-case letter to the atomic number of the element with that one-letter symbol, or 0
// if there is none. Lower-case letters are not recognised, so the caller must convert them first.
// Inside this function the parameter hides the helper function named upper.
uint8_t one_letter_element(uint8_t upper, uint8_t deuterium) {
  switch (upper) {
    case 'B':
      return 5;
    case 'C':
      return 6;
    case 'D':
      // Deuterium has no atomic number apart from hydrogen's, so the caller chooses the code that
      // stands for it.
      return deuterium;
    case 'F':
      return 9;
    case 'H':
      return 1;
    case 'I':
      return 53;
    case 'K':
      return 19;
    case 'N':
      return 7;
    case 'O':
      return 8;
    case 'P':
      return 15;
    case 'S':
      return 16;
    case 'U':
      return 92;
    case 'V':
      return 23;
    case 'W':
      return 74;
    case 'Y':
      return 39;
    default:
      return 0;
  }
}

// Finds the element with a two-letter symbol by trying the atomic numbers in rising order, and
// returns 0 if none fits. Both arguments must already be upper case.
uint8_t two_letter_element(uint8_t upper_first, uint8_t upper_second) {
  for (uint8_t z = 1; z <= 118; ++z) {
    const std::string_view symbol = elements::kElementSymbols[z];
    // The size test skips one-letter symbols and must come before the second character is read.
    if (symbol.size() == 2 && static_cast<uint8_t>(symbol[0]) == upper_first &&
        (static_cast<uint8_t>(symbol[1]) & 0xDF) == upper_second) {
      return z;
    }
  }
  return 0;
}

uint8_t element_from_two_chars(uint8_t first, uint8_t second) {
  constexpr uint8_t kDeuteriumCode = 119;
  const uint8_t a = first & 0xDF;
  const uint8_t b = second & 0xDF;
  if (a == 0) return one_letter_element(b, kDeuteriumCode);
  if (b < 14) return one_letter_element(a, kDeuteriumCode);
  return two_letter_element(a, b);
}

}  // namespace brevantis::bio
