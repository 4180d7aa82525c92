// The record SQLite writes at the end of the rollback journal of a write
// across several database files, naming the super-journal that ties them
// together: tests append it to a journal to see that the start never plays
// such a journal back.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

// Appends the record naming `name` to `journal`: the page number of the
// lock byte, the name, its length and checksum (big-endian) and the journal
// magic. `spoil` added to the checksum makes it wrong; `length`, when
// given, is written in place of the name's.
inline void NameSuperJournal(const std::string& journal, const std::string& name, uint32_t spoil = 0,
                             uint32_t length = 0) {
  auto bigEndian = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  uint32_t sum = spoil;
  for (char c : name) sum += uint32_t(int32_t(static_cast<signed char>(c)));
  std::ofstream out(journal, std::ios::binary | std::ios::app);
  out << bigEndian(0x40000000 / 4096 + 1) << name << bigEndian(length ? length : uint32_t(name.size())) << bigEndian(sum)
      << std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}
