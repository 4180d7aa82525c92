// The start check's words: what each refusal says and what helps.
#include "StartCheckAdvice.h"

#include <sqlite3.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace startcheck {

const char* const RestoreAdvice =
    "请用备份恢复数据库：把 bak 文件夹中最近的备份文件复制为 data.mdb，然后重新启动本程序。";
const char* const PermissionAdvice =
    "请给 data.mdb 和它所在的文件夹读取和写入的权限（不要删除 data.mdb-journal，其中有恢复所需的数据），"
    "然后重新启动本程序。";
const char* const LockedAdvice = "请关闭正在使用 data.mdb 的其他程序（例如数据库工具），然后重新启动本程序。";
const char* const DiskAdvice = "请检查存放 data.mdb 的磁盘或网络连接（例如运行磁盘检查），然后重新启动本程序。";
const char* const DiskFullAdvice = "请在存放 data.mdb 的磁盘上腾出空间，然后重新启动本程序。";
const char* const MemoryAdvice = "请关闭其他程序，然后重新启动本程序。";
const char* const ConstraintAdvice =
    "请用数据库工具删除上面所列的约束（备份文件是同一个数据库的副本，其中也有这些约束），然后重新启动本程序。";
const char* const TriggerAdvice =
    "请用数据库工具删除上面所列的触发器（备份文件是同一个数据库的副本，其中也有这些触发器），然后重新启动本程序。";
const char* const IndexAdvice =
    "请用数据库工具删除上面所列的索引或约束（备份文件是同一个数据库的副本，其中也有它们），然后重新启动本程序。";
const char* const ForeignJournalAdvice =
    "请把 data.mdb-journal 移出这个文件夹（不要删除它，也不要用它恢复），再用备份恢复数据库：把 bak "
    "文件夹中最近的备份文件复制为 data.mdb，然后重新启动本程序。";
const char* const StrayJournalAdvice =
    "如果 data.mdb 被移走了，请把它放回这个文件夹；否则请把 data.mdb-journal 移出这个文件夹。然后重新启动本程序。";
const char* const ForeignLogAdvice =
    "请把 data.mdb-wal 和 data.mdb-shm 移出这个文件夹（不要删除它们），然后重新启动本程序。";
const char* const StrayLogAdvice =
    "如果 data.mdb 被移走了，请把它放回这个文件夹；否则请把 data.mdb-wal 和 data.mdb-shm 移出这个文件夹"
    "（不要删除它们）。然后重新启动本程序。";

String KeysCounterRefusal(const String& table, const TKeysCounter& counter) {
  const char* document = sqlite3_stricmp(table.c_str(), "Orders") == 0      ? "销售单"
                         : sqlite3_stricmp(table.c_str(), "PriceList") == 0 ? "报价单"
                                                                             : "记录";
  const String next = "新的" + String(document) + "得不到编号。\n\n";
  const String held = counter.Kind == "null" ? String("空值")
                                             : "\"" + Shown(counter.Text) + "\"";
  // A counter that holds no number at all is spoilt, not used up.
  if (counter.Kind == "null" || counter.Kind == "text" || counter.Kind == "blob")
    return "数据表 " + table + " 的编号计数已经损坏：Keys 中它的计数 AutoID 是" + held + "，不是一个编号，" + next +
           "请用数据库工具把这个计数 AutoID 改为" +
           (counter.Largest.empty() ? String("比数据表中已有的最大编号大 1 的数")
                                    : " " + std::to_string(std::strtoll(counter.Largest.c_str(), nullptr, 10) + 1)) +
           "。";
  // (A counter past the last id is said first: mending the ids alone
  // would not help.)
  if (std::strtod(counter.Text.c_str(), nullptr) <= 2147483647.0 && !counter.Largest.empty() &&
      std::strtoll(counter.Largest.c_str(), nullptr, 10) >= 2147483647)
    return "数据表 " + table + " 的编号已经用完：其中已有编号 " + counter.Largest +
           "，这是本程序能保存的最大编号（Keys 中它的计数 AutoID 是 " + Shown(counter.Text) + "），" + next +
           "请用数据库工具把编号过大的记录改用较小的编号，再把这个计数 AutoID 改为其中最大的编号加 1。";
  return "数据表 " + table + " 的编号已经用完：Keys 中它的计数 AutoID 是 " + Shown(counter.Text) +
         "，而本程序能保存的编号最大为 2147483647，" + next +
         "请用数据库工具把这个计数 AutoID 改回比数据表中已有的最大编号大 1 的数。";
}

String Shown(const String& fileText, size_t characters) {
  // (A character starts at every byte that does not continue one.)
  size_t seen = 0;
  for (size_t i = 0; i < fileText.size(); ++i)
    if ((static_cast<unsigned char>(fileText[i]) & 0xC0) != 0x80 && seen++ == characters)
      return fileText.substr(0, i) + "……";
  return fileText;
}

namespace {

// The text with a line break in each run of more than `run` characters
// that has no place a line may break at (a blank, or a Chinese character
// or mark): the box shows a line of it whole, and a name of hundreds of
// letters (a tool's trigger, joined to its like) made the box wider than
// the display.
String Breakable(const String& text, size_t run = 60) {
  String out;
  size_t unbroken = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const bool breaks = c == ' ' || c == '\n' || c >= 0xE0;   // (every character of three bytes or more: Chinese)
    unbroken = breaks ? 0 : unbroken + 1;
    if (unbroken > run) {
      out += '\n';
      unbroken = 1;
    }
    out.append(text, i, std::min(n, text.size() - i));
    i += n;
  }
  return out;
}

}  // namespace

[[noreturn]] void Refuse(const String& shownName, const String& why, const String& advice) {
  throw EDatabaseError(Breakable("数据库文件 " + shownName + " 不能使用：" + Shown(why, 2000)) + "。\n\n" + advice);
}

}  // namespace startcheck

namespace {

bool Beside(const String& path, const char* suffix) {
  struct stat st{};
  return !path.empty() && ::lstat((path + suffix).c_str(), &st) == 0;
}

// The permissions to give where the file or its folder may not be read or
// written, with a word to keep what a write left beside the file: its
// journal, or its write-ahead log (what the file has; nothing where it has
// neither, and the journal where the file is not known).
String PermissionAdviceBeside(const String& path) {
  if (path.empty() || Beside(path, "-journal")) return startcheck::PermissionAdvice;
  String kept;
  if (Beside(path, "-wal"))
    kept = "（不要删除 data.mdb-wal" + String(Beside(path, "-shm") ? " 和 data.mdb-shm" : "") + "，其中有数据库的数据）";
  return "请给 data.mdb 和它所在的文件夹读取和写入的权限" + kept + "，然后重新启动本程序。";
}

}  // namespace

// What an SQLite result code met opening, rolling back or reading the file
// means to the user, and what helps. `systemErrno` is the error number of
// the system call that failed (0 when none is known).
TStartCheckFailure StartCheckFailure(int rc, int systemErrno, const String& unixPath) {
  using namespace startcheck;
  const bool denied = systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS;
  // A write interrupted in the middle (the program or the machine died)
  // left a journal beside the file, and the file can be made sound again
  // only by writing to it and removing the journal.
  if (rc == SQLITE_READONLY_ROLLBACK || (rc == SQLITE_IOERR_DELETE && denied))
    return {"上次写入数据时程序或电脑中断了，文件需要用旁边的日志文件（data.mdb-journal）恢复，"
            "但本程序不能写入这个文件或它所在的文件夹（只读，或没有写入权限）",
            PermissionAdvice};
  switch (rc & 0xFF) {
    case SQLITE_NOTADB: return {"这个文件不是数据库文件，或者文件头已经损坏", RestoreAdvice};
    case SQLITE_CORRUPT: return {"文件已经损坏", RestoreAdvice};
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
      return {"无法打开文件（没有读取或写入的权限，或文件不可访问）", PermissionAdviceBeside(unixPath)};
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return {"文件正被另一个程序占用，等待 2 秒后仍未释放", LockedAdvice};
    case SQLITE_IOERR:
      if (denied) return {"无法读写文件（没有读取或写入的权限）", PermissionAdviceBeside(unixPath)};
      return {"读写文件时出错（磁盘或网络故障）", DiskAdvice};
    case SQLITE_FULL: return {"磁盘已满", DiskFullAdvice};
    case SQLITE_NOMEM: return {"内存不足", MemoryAdvice};
    default: return {"无法读取文件（错误代码 " + std::to_string(rc) + "）", DiskAdvice};
  }
}
