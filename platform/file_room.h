// Small files written in place, with room held for them on their disk: notes that must still
// be written when the disk has filled up meanwhile.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace brl {

// Every function here takes only a regular file that is no link: a link, a pipe, a folder or
// a device at the path is refused (errno ELOOP, EISDIR or ENODEV), and none of them can make
// an open wait (a pipe without a writer would hold it for ever); a file whose lease another
// holder gives up is waited for (see OpenWithoutWaiting).

// A small file whose later appends must not fail on a full disk: `path` is made an empty file
// (mode 0600) with `room` bytes held for it on its disk, where the file system can hold room
// past a file's end. False when the file cannot be made; the room is only tried for.
bool ReserveFileRoom(std::string_view path, std::int64_t room);

// Appends `bytes` to the end of `path` in place, creating it when missing (mode 0600): no
// temporary file, so room ReserveFileRoom held is used. All or nothing: an append the disk
// cuts short (a full disk) is taken back, so the file ends where it ended before. Refused
// (errno EFBIG) when the file would grow past `maxSize`. For notes whose loss in a crash costs
// less than a copy the disk may have no room for; never for user data.
bool AppendInPlace(std::string_view path, std::string_view bytes,
                   std::int64_t maxSize = std::numeric_limits<std::int64_t>::max());

// What ReadInPlace found at the path.
enum class InPlaceRead {
    Whole,      // the whole file was read
    Cut,        // the file is longer than was asked for: its start was read
    Missing,    // nothing at the path
    NotAFile,   // something other than a regular file: a link, a pipe, a folder, a device
    Failed,     // a file that could not be read (errno says why)
};

// Reads at most `limit` bytes from the start of the file at `path` into `out`, as the two
// functions above would write it.
InPlaceRead ReadInPlace(std::string_view path, std::size_t limit, std::string& out);

} // namespace brl
