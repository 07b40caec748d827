// Arbitrary bytes as an SDF file read by the record stream: every call ends in
// a record, an error or the end, the counters never pass the file's size, and
// the stream always reaches its end.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/sdf/sdf_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats;
  if (size == 0) return 0;
  char path[] = "/tmp/sdf_stream_fuzzXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
  ::close(fd);
  mol_read::SdfReadParams params;
  params.strict_parsing = (data[0] & 1) != 0;
  params.sanitize = (data[0] & 2) != 0;
  auto stream = sdf::SdfRecordStream::open_with_params(path, params);
  if (!stream) std::abort();
  for (size_t calls = 0; calls <= size + 1; ++calls) {
    auto next = stream->next_record();
    if (stream->bytes_consumed() > size - 1) std::abort();
    if (next && !*next) break;
    if (!next && next.error().message().empty()) std::abort();
    if (calls == size + 1) std::abort();
  }
  ::unlink(path);
  return 0;
}
