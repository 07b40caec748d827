#pragma once

// Room for the working rows of one run of an algorithm, held in place by
// the run's owner. Lists made on `resource()` take their storage from the
// room one after the other and never give it back singly; the room as a
// whole is let go when its owner ends. A molecule of usual size fits in the
// room and costs no heap allocation for its working rows; a larger one takes
// further blocks from the heap, each larger than the last, all freed with
// the room.

#include <cstddef>
#include <memory_resource>

namespace brevantis::scratch {

template <size_t Bytes>
class RunRoom {
 public:
  RunRoom() : resource_(room_, Bytes, std::pmr::new_delete_resource()) {}
  RunRoom(const RunRoom&) = delete;
  RunRoom& operator=(const RunRoom&) = delete;

  std::pmr::memory_resource* resource() { return &resource_; }

 private:
  alignas(std::max_align_t) std::byte room_[Bytes];
  std::pmr::monotonic_buffer_resource resource_;
};

}  // namespace brevantis::scratch
