#pragma once
// Internal: byte conversions between code pages through iconv.
#include <string>

namespace plat::kernel {

// Converts text between iconv encodings. False when the text is not valid in
// the source encoding (out is then unchanged).
bool ConvertText(const char* from, const char* to, const std::string& in, std::string* out);
// iconv's name of a platform code page ("CP932", "UTF-8", ...), or null.
const char* CodePageName(unsigned codePage);
// Path bytes: the library's Shift-JIS names <-> the file system's UTF-8.
// Pure ASCII passes through; text invalid in the source form is kept as is.
std::string LibraryToFileSystemName(const std::string& text);
std::string FileSystemToLibraryName(const std::string& text);

}  // namespace plat::kernel
