// Windows-style paths on Linux: "\" and "/" both separate, a drive prefix "X:" maps to
// $KESTRAND_DRIVE_X or "/", and an existing file is found ignoring letter case when the exact
// name is missing and exactly one case variant exists. Names keep the user's text everywhere
// else; only the file-system calls below convert them. Failures are results (false, -1), never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrand {

// The Linux path for a user's path text (no file-system look-up).
std::string native_path(std::string_view user_path);

// The Linux path under which an existing file is opened: the exact name when it exists, else the
// single file in the same directory whose name matches ignoring case; else the exact name.
std::string resolve_path(std::string_view user_path);

// Existence of a regular file (or any entry with `any_type`) under the letter-case rule.
bool file_exists(std::string_view user_path);
bool path_exists(std::string_view user_path);
bool directory_exists(std::string_view user_path);

// Size in bytes of an existing file, or -1.
std::int64_t file_size(std::string_view user_path);

// Bytes free for an unprivileged writer on the file system holding the directory `user_dir` ("" is
// the working directory), or -1 when it cannot be told.
std::int64_t free_space(std::string_view user_dir);

// Deletes a file; false when nothing was deleted.
bool remove_file(std::string_view user_path);

// For a message that names paths with a drive ("c:\data\elev.flt"): the folder each drive stood
// for, as one line ("Drive c: is the folder /home/u/demo (KESTRAND_DRIVE_C)"; "/" with "KESTRAND_DRIVE_C
// is not set" where it is unset), drives in the order the message names them; "" for a message that
// names none. With `unmappedOnly` only the drives no KESTRAND_DRIVE_ variable maps are named (they
// stand for "/", which a user who never set one cannot tell). A user can then tell where the
// program looked.
std::string drive_folders_text(std::string_view message, bool unmappedOnly = false);

// The directory part of a user's path, up to and including its last separator ("" without one).
std::string directory_part(std::string_view user_path);

// The file-name part of a user's path (after its last separator).
std::string file_part(std::string_view user_path);

}  // namespace kestrand
