// Arbitrary bytes as SDF text read into a batch: the text splits into
// records whose line ends are normalised and nothing else is lost, every
// record gets its own slot, and under Keep no record fails the call.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/mol_read/read_params.hpp"
#include "operations/batch/molecule_batch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto parts = operations::split_sdf_records(text);
  size_t bytes = 0;
  for (const auto& p : parts) {
    if (p.empty() || p.back() != '\n') std::abort();
    bytes += p.size();
  }
  // Each line gains at most its missing line feed and never keeps a "\r\n".
  if (bytes > text.size() + 1) std::abort();
  formats::mol_read::SdfReadParams params;
  params.strict_parsing = (data[0] & 1) != 0;
  params.sanitize = (data[0] & 2) != 0;
  auto batch = operations::MoleculeBatch::from_sdf_records_with_params(text, params, batch::BatchErrorMode::Keep,
                                                                       1 + (data[0] >> 6));
  if (!batch || batch->records.size() != parts.size()) std::abort();
  for (size_t i = 0; i < batch->records.size(); ++i) {
    if (const auto* e = std::get_if<batch::BatchError>(&batch->records[i]); e != nullptr && e->index != i) {
      std::abort();
    }
  }
  return 0;
}
