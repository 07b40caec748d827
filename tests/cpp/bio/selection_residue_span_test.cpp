/*
 * Checks the conversion between label and author residue numbers over a run of residue rows, then
 * two small lookups on entity and source-state data. run_of turns (label, author) pairs into rows,
 * which the tests pass to both directions of the conversion. A result has two layers, an error or
 * a success that may hold no number, hence the double dereferences.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bio/selection_residue_span.hpp"

namespace brevantis::bio {
namespace {

std::vector<BioResidueRow> run_of(std::initializer_list<std::pair<int32_t, int32_t>> label_auth) {
  std::vector<BioResidueRow> rows;
  for (auto [label, auth] : label_auth) {
    BioResidueRow row;
    row.source.label_seq_id = label;
    row.source.seq_id = PdbSeqId{auth, std::nullopt};
    rows.push_back(row);
  }
  return rows;
}

TEST(ResidueNumberConversion, ExactOrExtrapolatedFromTheNearestRow) {
  const auto run = run_of({{1, 10}, {2, 11}, {3, 12}, {7, 30}});
  // Label 5 is two away from both 3 and 7 and is counted back from the later row: 30 - 2 = 28.
  // Outside the run the end rows serve: 10 - 1 = 9 and 30 + 2 = 32.
  const std::pair<int32_t, int32_t> label_to_auth[] = {{3, 12}, {5, 28}, {6, 29}, {0, 9}, {9, 32}};
  for (auto [label, auth] : label_to_auth) {
    auto r = label_seq_id_to_auth(run, label);
    ASSERT_TRUE(r && *r) << label;
    EXPECT_EQ(**r, (PdbSeqId{auth, std::nullopt})) << label;
  }
  // Author 13 is counted from 30, the next row up, although 12 is closer: 7 + (13 - 30) = -10.
  const std::pair<int32_t, int32_t> auth_to_label[] = {{12, 3}, {13, -10}, {5, -4}, {31, 8}, {20, -3}};
  for (auto [auth, label] : auth_to_label) {
    auto r = auth_seq_id_to_label(run, PdbSeqId{auth, std::nullopt});
    ASSERT_TRUE(r && *r) << auth;
    EXPECT_EQ(**r, label) << auth;
  }
  const auto three = run_of({{1, 10}, {2, 11}, {3, 12}});
  EXPECT_EQ(**label_seq_id_to_auth(three, 5), (PdbSeqId{14, std::nullopt}));
  EXPECT_EQ(**auth_seq_id_to_label(three, PdbSeqId{13, std::nullopt}), 4);
  EXPECT_FALSE(*label_seq_id_to_auth(run, std::nullopt));
  EXPECT_FALSE(*auth_seq_id_to_label(run, std::nullopt));
  // Counting back one gives -2147483648; the expected answer is a success without a number, not an
  // error.
  EXPECT_FALSE(*label_seq_id_to_auth(run_of({{1, -2147483647}}), 0));
}

TEST(ResidueNumberConversion, InsertionCodesAndEmptyRuns) {
  auto run = run_of({{1, 10}, {2, 10}, {3, 11}});
  // Rows 1 and 2 now share number 10 and differ only by the code, which matches regardless of
  // case.
  run[1].source.seq_id->ins_code = 'A';
  EXPECT_EQ(**auth_seq_id_to_label(run, PdbSeqId{10, 'a'}), 2);
  EXPECT_EQ(**auth_seq_id_to_label(run, PdbSeqId{10, std::nullopt}), 1);
  EXPECT_EQ(auth_seq_id_to_label({}, PdbSeqId{1, std::nullopt}).error().message(),
            "EmptyResidueSpan { operation: \"auth_seq_id_to_label\" }");
  EXPECT_EQ(label_seq_id_to_auth({}, 1).error().message(),
            "EmptyResidueSpan { operation: \"label_seq_id_to_auth\" }");
}

TEST(EntityRows, SubchainOwnerAndNcsOperator) {
  std::vector<BioEntityRow> entities(2);
  entities[1].subchains = {"B", "Bxp"};
  EXPECT_EQ(entity_of_subchain(entities, "Bxp"), 1u);
  // A prefix of a listed subchain name is no match; names compare whole.
  EXPECT_FALSE(entity_of_subchain(entities, "Bx"));
  EXPECT_FALSE(entity_of_subchain(entities, ""));
  BioStructureSourceState state;
  EXPECT_FALSE(ncs_operator_id(state));
  state.info["_struct_ncs_oper.id"] = "1";
  EXPECT_EQ(ncs_operator_id(state), "1");
}

}  // namespace
}  // namespace brevantis::bio
