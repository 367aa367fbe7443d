/*
 * Checks that a module file holds all the bytes its ELF headers promise, before the loader maps
 * it. checkModuleFile reads the identification, the header and the program header table in turn,
 * and holds each offset and length against the file's size. An empty result means only that
 * nothing was found to object to: a missing, unopenable or foreign file passes too, so that the
 * loader reports it.
 */
#include "tl/app/loading/module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "file_descriptor.h"

namespace tl {
namespace {

// All `size` bytes at `offset`, or false.
bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    // pread may return fewer bytes than asked, so the loop resumes where it stopped; 0 means the
    // file ended early and fails too.
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// offset + length <= size, without overflowing.
bool fitsIn(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // With offset 90, length 20 and size 100 this tests 20 <= 10; the first comparison keeps the
  // subtraction from wrapping.
  return offset <= size && length <= size - offset;
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kHostByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kHostByteOrder = ELFDATA2MSB;
#endif

}  // namespace

Done checkModuleFile(const std::string& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return {};  // the loader names what is missing
  if (!S_ISREG(named.st_mode)) return Problem{"not a regular file"};
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return {};  // the loader says why it cannot open it either
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
    return Problem{"not a regular file"};
  const auto size = static_cast<std::uint64_t>(opened.st_size);

  unsigned char ident[EI_NIDENT] = {};
  if (!readAt(file.get(), ident, sizeof ident, 0) ||
      std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 ||
      ident[EI_DATA] != kHostByteOrder)
    return {};  // no ELF file of this machine: the loader reads no further than the header
  Elf64_Ehdr header{};
  if (size < sizeof header || !readAt(file.get(), &header, sizeof header, 0))
    return Problem{"cut off inside its ELF header (" + std::to_string(size) + " bytes)"};
  if (header.e_phnum == 0) return Problem{"an ELF file without program headers"};
  if (header.e_phentsize != sizeof(Elf64_Phdr)) return Problem{"program headers of a foreign size"};
  // e_phnum has 16 bits, so the table, and the vector below, stay under 4 MB.
  const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  if (!fitsIn(header.e_phoff, tableSize, size))
    return Problem{"cut off: its program headers lie past its end (" + std::to_string(size) +
                   " bytes)"};
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!readAt(file.get(), segments.data(), tableSize, header.e_phoff))
    return Problem{"its program headers cannot be read"};
  for (const Elf64_Phdr& segment : segments) {
    // p_filesz, not p_memsz: memory beyond the file's bytes is zero-filled and needs none in the
    // file.
    if (!fitsIn(segment.p_offset, segment.p_filesz, size))
      return Problem{"cut off: a segment reaches past its end (" + std::to_string(size) +
                     " bytes)"};
  }
  return {};
}

}  // namespace tl
