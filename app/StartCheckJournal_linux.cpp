// The journal rules of the start check.
#include "StartCheckJournal.h"

#include <sqlite3.h>
#include "StartCheckAdvice.h"
#include "Utf8.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace startcheck {

namespace {

// The file that a rollback journal names as its super-journal, "" when it
// names none. SQLite ends the journal of a write that spans several
// database files with that file's name: the name's bytes, its length and
// a checksum (4 bytes each, big-endian), and the journal's 8-byte magic.
// Rolling such a journal back deletes the named file when no journal it
// lists names it in turn: whatever file it is. Read as SQLite reads it: a
// name whose checksum does not add up names nothing. Only the end of the
// journal is read, however large it is.
String SuperJournalOf(const String& journal) {
  int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return String();
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) return String();
  unsigned char tail[16];
  if (::pread(fd, tail, sizeof tail, st.st_size - 16) != 16) return String();
  static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  if (std::memcmp(tail + 8, magic, 8) != 0) return String();
  auto bigEndian = [](const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  const uint32_t length = bigEndian(tail), checksum = bigEndian(tail + 4);
  // SQLite takes names up to the longest path of its file layer.
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const uint32_t longest = vfs ? uint32_t(vfs->mxPathname) : 512;
  if (length == 0 || length > longest || off_t(length) > st.st_size - 16) return String();
  String name(length, '\0');
  if (::pread(fd, name.data(), length, st.st_size - 16 - off_t(length)) != ssize_t(length)) return String();
  // The checksum adds the name's bytes as the C compiler's char: signed on
  // most machines, unsigned on some.
  uint32_t signedSum = 0, unsignedSum = 0;
  for (char c : name) {
    signedSum += uint32_t(int32_t(static_cast<signed char>(c)));
    unsignedSum += static_cast<unsigned char>(c);
  }
  if (signedSum != checksum && unsignedSum != checksum) return String();
  return name.substr(0, name.find('\0'));
}

// The files of a kind (`suffix`: "-journal", "-wal") SQLite may play back
// into the file: beside the file, and beside the file a link leads to.
std::vector<String> BesideFile(const String& path, const char* suffix) {
  std::vector<String> out{path + suffix};
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    String resolved = String(real) + suffix;
    std::free(real);
    if (resolved != out[0]) out.push_back(resolved);
  }
  return out;
}

}  // namespace

void RefuseCompanionsOfOtherKinds(const String& path, const String& shownName) {
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    for (const String& companion : BesideFile(path, suffix)) {
      struct stat st;
      if (::lstat(companion.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
      String kind = S_ISFIFO(st.st_mode)                          ? "命名管道（打开它会一直等待有程序写入）"
                    : S_ISSOCK(st.st_mode)                        ? "套接字"
                    : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "设备"
                    : S_ISDIR(st.st_mode)                         ? "文件夹"
                                                                  : "链接";
      if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(companion.c_str(), target, sizeof target - 1);
        if (n > 0) kind += "（指向 " + Utf8Escaped(String(target, size_t(n))) + "）";
      }
      const String name = Utf8Escaped(companion.substr(companion.rfind('/') + 1));
      Refuse(shownName,
             "旁边的 " + name + " 不是一个普通文件，而是" + kind +
                 "：数据库的日志文件只能是普通文件，本程序没有打开它",
             "请把 " + name + " 移出这个文件夹（它不是这个数据库的日志，移走它不会丢失数据），然后重新启动本程序。");
    }
}

void RefuseForeignJournal(const String& path, const String& shownName) {
  for (const String& journal : BesideFile(path, "-journal")) {
    String named = SuperJournalOf(journal);
    if (named.empty()) continue;
    Refuse(shownName,
           "旁边的日志文件 data.mdb-journal 不是本程序写下的：它要求在恢复数据时删除另一个文件 " + Utf8Escaped(named) +
               "。本程序没有用它恢复数据，也没有删除那个文件",
           ForeignJournalAdvice);
  }
}

void RefuseStrayJournal(const String& path, const String& shownName, bool empty) {
  struct stat journal;
  if (::lstat((path + "-journal").c_str(), &journal) == 0)
    Refuse(shownName,
           String(empty ? "文件是空的" : "文件不存在") +
               "，旁边却有上次写入中断时留下的日志文件 data.mdb-journal：它属于另一个数据库文件，"
               "本程序不会把它恢复到新建的数据库中",
           StrayJournalAdvice);
}

void RefuseForeignLog(const String& path, const String& shownName, TFileKind kind) {
  if (kind == TFileKind::WriteAhead) return;
  for (const String& log : BesideFile(path, "-wal")) {
    struct stat st;
    if (::lstat(log.c_str(), &st) != 0) continue;
    const char* file = kind == TFileKind::Missing ? "文件不存在"
                       : kind == TFileKind::Empty ? "文件是空的"
                                                  : "文件不使用预写日志";
    Refuse(shownName,
           String(file) +
               "，旁边却有预写日志文件 data.mdb-wal：它属于另一个数据库文件，本程序不会把它写入" +
               (kind == TFileKind::Rollback ? "这个文件" : "新建的数据库"),
           kind == TFileKind::Rollback ? ForeignLogAdvice : StrayLogAdvice);
  }
}

}  // namespace startcheck
