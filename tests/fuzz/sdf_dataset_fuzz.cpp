// Arbitrary bytes as an SDF file, indexed and read by the stream: the rows
// are contiguous, and when every record reads, each row ends where the
// stream's counters stand after that record. Seeds are in seeds/sdf_dataset/.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/sdf/dataset.hpp"
#include "formats/sdf/sdf_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats;
  if (size == 0) return 0;
  char path[] = "/tmp/sdf_dataset_fuzzXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
  ::close(fd);
  mol_read::SdfReadParams params;
  params.strict_parsing = (data[0] & 1) != 0;
  params.sanitize = false;
  auto index = sdf::index_sdf_file(path, params);
  auto stream = sdf::SdfRecordStream::open_with_params(path, params);
  if (!stream) std::abort();
  if (index) {
    uint64_t offset = 0;
    for (const sdf::SdfRecordMetadata& row : index->rows) {
      if (row.byte_offset != offset || row.byte_len == 0) std::abort();
      offset += row.byte_len;
    }
    if (offset > size - 1) std::abort();
    std::vector<uint64_t> ends;
    bool all_read = true;
    while (true) {
      auto next = stream->next_record();
      if (next && !*next) break;
      if (!next) all_read = false;
      ends.push_back(stream->bytes_consumed());
      if (ends.size() > size) std::abort();
    }
    if (all_read) {
      if (ends.size() != index->rows.size()) std::abort();
      for (size_t i = 0; i < ends.size(); ++i) {
        if (index->rows[i].byte_offset + index->rows[i].byte_len != ends[i]) std::abort();
      }
    }
  }
  ::unlink(path);
  return 0;
}
