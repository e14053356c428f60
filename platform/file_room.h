// Small files written in place, with room held for them on their disk: notes that must still
// be written when the disk has filled up meanwhile.
#pragma once

#include <cstdint>
#include <string_view>

namespace brl {

// A small file whose later appends must not fail on a full disk: `path` is made an empty file
// (mode 0600) with `room` bytes held for it on its disk, where the file system can hold room
// past a file's end. False when the file cannot be made; the room is only tried for.
bool ReserveFileRoom(std::string_view path, std::int64_t room);

// Appends `bytes` to the end of `path` in place, creating it when missing (mode 0600): no
// temporary file, so room ReserveFileRoom held is used. For notes whose loss in a crash costs
// less than a copy the disk may have no room for; never for user data.
bool AppendInPlace(std::string_view path, std::string_view bytes);

} // namespace brl
