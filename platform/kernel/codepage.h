#pragma once
// Internal: byte conversions between code pages through iconv.
#include <string>

namespace plat::kernel {

// Converts text between iconv encodings. False when the text is not valid in
// the source encoding (out is then unchanged).
bool ConvertText(const char* from, const char* to, const std::string& in, std::string* out);
// iconv's name of a platform code page ("CP932", "UTF-8", ...), or null.
const char* CodePageName(unsigned codePage);
// Path components: the library's Shift-JIS names <-> the file system's bytes
// (UTF-8). Every Linux name has a narrow form that reads back to exactly its
// bytes: characters without a faithful Shift-JIS form are escaped as 0xFF and
// two hexadecimal digits (codepage.cpp states the rule). Pure ASCII passes
// through; a narrow name without escapes that is not Shift-JIS is kept as is.
std::string LibraryToFileSystemName(const std::string& text);
std::string FileSystemToLibraryName(const std::string& text);

}  // namespace plat::kernel
