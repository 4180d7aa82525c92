/*
 * Moves bytes between callers and files, memory blocks or strings through one set of Read, Write
 * and Seek calls. The base class builds exact transfers, copying and size measurement on those
 * three virtuals. File streams keep their position in the system handle, while memory and string
 * streams keep it in FPosition, which may lie past the end. Loading and saving go through the
 * exact transfers, so a short read or write surfaces as an exception.
 */
#include "Streams.h"
#include <windows.h>
#include "Utf8.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

TOVANI_IMPLEMENT_CLASS(TStream, TObject)
TOVANI_IMPLEMENT_CLASS(THandleStream, TStream)
TOVANI_IMPLEMENT_CLASS(TFileStream, THandleStream)
TOVANI_IMPLEMENT_CLASS(TCustomMemoryStream, TStream)
TOVANI_IMPLEMENT_CLASS_FACTORY(TMemoryStream, TCustomMemoryStream)
TOVANI_IMPLEMENT_CLASS_FACTORY(TStringStream, TStream)

namespace {

const char kMemoryError[] = "Out of memory while expanding memory stream";

// The system's text for an error code, without the trailing period and line
// break, as error messages quote it.
String SystemErrorText(DWORD code) {
  char16_t buf[512];
  DWORD len = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, reinterpret_cast<LPWSTR>(buf), 512, nullptr);
  while (len > 0 && (buf[len - 1] <= u' ' || buf[len - 1] == u'.')) --len;
  // Reached when the system has no text for the code or trimming removed all of it; the message
  // then still carries the number.
  if (len == 0) return "System error " + std::to_string(code);
  return Utf16ToUtf8(buf, len);
}

// Position arithmetic shared by the in-memory streams; -1 for an unknown origin.
Int64 NewPosition(Int64 Offset, Word Origin, Int64 Current, Int64 Size) {
  // Callers refuse any negative result, so an unknown origin and a move before the start fail
  // alike. With Size 100, an Offset of -10 from the end gives 90, and -110 gives -10, which is
  // refused.
  switch (Origin) {
    case soFromBeginning: return Offset;
    case soFromCurrent: return Current + Offset;
    case soFromEnd: return Size + Offset;
    default: return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TStream

void TStream::ReadBuffer(void* Buffer, LongInt Count) {
  // A Count of 0 succeeds without calling Read. A short count and the -1 of a handle stream both
  // fail the comparison, but bytes already read have moved the position.
  if (Count != 0 && (Count < 0 || Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, LongInt Count) {
  if (Count != 0 && (Count < 0 || Write(Buffer, Count) != Count))
    throw EWriteError("Stream write error");
}

Int64 TStream::CopyFrom(TStream* Source, Int64 Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  if (Count < 0) throw EReadError("Stream read error");
  const Int64 result = Count;
  constexpr LongInt kChunk = 61440;
  // The buffer is never larger than the copy needs. A Count of 150000 goes as 61440, 61440 and
  // 27120 bytes; if Source runs out midway, ReadBuffer raises after the earlier chunks have been
  // written.
  std::vector<char> buffer(static_cast<size_t>(std::min<Int64>(Count, kChunk)));
  while (Count > 0) {
    LongInt n = static_cast<LongInt>(std::min<Int64>(Count, kChunk));
    Source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    Count -= n;
  }
  return result;
}

Int64 TStream::Size() {
  // Measuring moves the real position, so it is remembered first and put back afterwards.
  Int64 pos = Seek(0, soFromCurrent);
  Int64 result = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return result;
}

void TStream::SetSize(Int64) {}

// ---------------------------------------------------------------------------
// THandleStream

LongInt THandleStream::Read(void* Buffer, LongInt Count) {
  if (Count <= 0) return 0;
  DWORD done = 0;
  // At the end of a file ReadFile succeeds with done at 0, so 0 means no more data and -1 means an
  // error.
  if (!ReadFile(static_cast<HANDLE>(FHandle), Buffer, static_cast<DWORD>(Count), &done, nullptr))
    return -1;
  return static_cast<LongInt>(done);
}

LongInt THandleStream::Write(const void* Buffer, LongInt Count) {
  if (Count <= 0) return 0;
  DWORD done = 0;
  if (!WriteFile(static_cast<HANDLE>(FHandle), Buffer, static_cast<DWORD>(Count), &done, nullptr))
    return -1;
  return static_cast<LongInt>(done);
}

Int64 THandleStream::Seek(Int64 Offset, Word Origin) {
  // Origin indexes kMethod below, which has three entries.
  if (Origin > soFromEnd) return -1;
  LARGE_INTEGER dist, result;
  dist.QuadPart = Offset;
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (!SetFilePointerEx(static_cast<HANDLE>(FHandle), dist, &result, kMethod[Origin])) return -1;
  return result.QuadPart;
}

void THandleStream::SetSize(Int64 NewSize) {
  // SetEndOfFile cuts or extends at the file pointer, so the seek must come first; the position
  // stays at NewSize afterwards.
  if (NewSize < 0 || Seek(NewSize, soFromBeginning) != NewSize ||
      !SetEndOfFile(static_cast<HANDLE>(FHandle)))
    throw EStreamError("Cannot set stream size. " + SystemErrorText(GetLastError()));
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const String& AFileName, Word Mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(AFileName) {
  std::u16string name = Utf8ToUtf16(AFileName);
  auto* wname = reinterpret_cast<LPCWSTR>(name.c_str());
  // Tested before the bits are split, because 0xFFFF would decode as access 3 and share 15, which
  // are refused below.
  if (Mode == fmCreate) {
    FHandle = CreateFileW(wname, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE)
      throw EFCreateError("Cannot create file \"" + AFileName + "\". " +
                          SystemErrorText(GetLastError()));
    return;
  }
  static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD kShare[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The low two bits index kAccess and the high nibble of the low byte indexes kShare: fmOpenRead
  // | fmShareDenyWrite is 0x20, giving access 0 and share 2, FILE_SHARE_READ.
  unsigned access = Mode & 3, share = (Mode & 0xF0) >> 4;
  if (access > 2 || share > 4) {
    throw EFOpenError("Cannot open file \"" + AFileName + "\". " +
                      SystemErrorText(ERROR_INVALID_PARAMETER));
  }
  FHandle = CreateFileW(wname, kAccess[access], kShare[share], nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE)
    throw EFOpenError("Cannot open file \"" + AFileName + "\". " + SystemErrorText(GetLastError()));
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(FHandle));
}

// ---------------------------------------------------------------------------
// TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* Ptr, Int64 ASize) {
  FMemory = Ptr;
  FSize = ASize;
}

LongInt TCustomMemoryStream::Read(void* Buffer, LongInt Count) {
  if (FPosition < 0 || Count <= 0 || FPosition >= FSize) return 0;
  LongInt n = static_cast<LongInt>(std::min<Int64>(FSize - FPosition, Count));
  std::memcpy(Buffer, static_cast<char*>(FMemory) + FPosition, n);
  FPosition += n;
  return n;
}

Int64 TCustomMemoryStream::Seek(Int64 Offset, Word Origin) {
  Int64 pos = NewPosition(Offset, Origin, FPosition, FSize);
  // There is no upper limit: past the end, Read gives 0 bytes and a TMemoryStream write fills the
  // gap.
  if (pos < 0) return -1;
  FPosition = pos;
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  // Saves from the start of the block whatever FPosition is, and leaves FPosition alone. Pieces of
  // at most 1 GiB keep each count within a LongInt.
  Int64 left = FSize;
  const char* p = static_cast<const char*>(FMemory);
  while (left > 0) {
    LongInt n = static_cast<LongInt>(std::min<Int64>(left, 0x40000000));
    Stream->WriteBuffer(p, n);
    p += n;
    left -= n;
  }
}

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

// ---------------------------------------------------------------------------
// TMemoryStream

void* TMemoryStream::Realloc(Int64& NewCapacity) {
  constexpr Int64 kDelta = 8192;
  // FSize is still the old size here, as SetSize updates it later. A request for 10000 becomes
  // 16384, unless the size is already 10000, when the block is trimmed to exactly that.
  if (NewCapacity > 0 && NewCapacity != FSize)
    NewCapacity = (NewCapacity + (kDelta - 1)) & ~(kDelta - 1);
  if (NewCapacity == FCapacity) return FMemory;
  if (NewCapacity < 0 || static_cast<UInt64>(NewCapacity) > SIZE_MAX) throw EStreamError(kMemoryError);
  try {
    if (!FHeapBlock.Resize(static_cast<size_t>(NewCapacity))) throw EStreamError(kMemoryError);
  } catch (const std::bad_alloc&) {
    throw EStreamError(kMemoryError);
  }
  return FHeapBlock.Data();
}

void TMemoryStream::SetCapacity(Int64 NewCapacity) {
  if (NewCapacity < 0) throw EStreamError(kMemoryError);
  Int64 capacity = NewCapacity;
  FMemory = Realloc(capacity);
  // Stored only after Realloc returns, since it compares against the old capacity; if it raises,
  // block and capacity stay as they were.
  FCapacity = FMemory ? capacity : 0;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) throw EStreamError(kMemoryError);
  // Kept so that only the added bytes are zeroed. FSize changes after SetCapacity, so a failed
  // allocation leaves the old size in force.
  Int64 oldSize = FSize;
  SetCapacity(NewSize);
  FSize = NewSize;
  if (NewSize > oldSize) std::memset(static_cast<char*>(FMemory) + oldSize, 0, NewSize - oldSize);
  if (FPosition > NewSize) FPosition = NewSize;
}

LongInt TMemoryStream::Write(const void* Buffer, LongInt Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  Int64 end = FPosition + Count;
  if (end > FSize) {
    if (end > FCapacity) SetCapacity(end);
    // Bytes skipped by a seek beyond the end read back as zeros.
    if (FPosition > FSize) std::memset(static_cast<char*>(FMemory) + FSize, 0, FPosition - FSize);
    // Set after the gap is cleared, which needs the old size. With size 10 and position 20,
    // writing 5 bytes zeroes bytes 10 to 19 and makes the size 25.
    FSize = end;
  }
  std::memcpy(static_cast<char*>(FMemory) + FPosition, Buffer, Count);
  FPosition = end;
  return Count;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  Int64 count = Stream->Size();
  // The old contents are given up before reading, so a failed read leaves a mixture. FPosition is
  // not rewound, only pulled back if it lies beyond the new size.
  SetSize(count);
  char* p = static_cast<char*>(FMemory);
  Int64 left = count;
  while (left > 0) {
    LongInt n = static_cast<LongInt>(std::min<Int64>(left, 0x40000000));
    Stream->ReadBuffer(p, n);
    p += n;
    left -= n;
  }
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// ---------------------------------------------------------------------------
// TStringStream

LongInt TStringStream::Read(void* Buffer, LongInt Count) {
  Int64 size = Size();
  if (FPosition < 0 || Count <= 0 || FPosition >= size) return 0;
  LongInt n = static_cast<LongInt>(std::min<Int64>(size - FPosition, Count));
  std::memcpy(Buffer, FDataString.data() + FPosition, n);
  FPosition += n;
  return n;
}

LongInt TStringStream::Write(const void* Buffer, LongInt Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  Int64 end = FPosition + Count;
  // Growing fills any gap after a seek past the end with zeros, and cannot pull FPosition back
  // because end lies beyond it.
  if (end > Size()) SetSize(end);
  std::memcpy(FDataString.data() + FPosition, Buffer, Count);
  FPosition = end;
  return Count;
}

Int64 TStringStream::Seek(Int64 Offset, Word Origin) {
  Int64 pos = NewPosition(Offset, Origin, FPosition, Size());
  if (pos < 0) return -1;
  FPosition = pos;
  return FPosition;
}

void TStringStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) throw EStreamError(kMemoryError);
  try {
    FDataString.resize(static_cast<size_t>(NewSize), '\0');
  } catch (const std::exception&) {
    throw EStreamError(kMemoryError);
  }
  if (FPosition > NewSize) FPosition = NewSize;
}

String TStringStream::ReadString(LongInt Count) {
  Int64 size = Size();
  if (FPosition < 0 || Count <= 0 || FPosition >= size) return {};
  // Near the end the result is shorter rather than an error: 10 bytes, position 8 and Count 5 give
  // 2 bytes. Count is in bytes, so a cut can split a UTF-8 character.
  LongInt n = static_cast<LongInt>(std::min<Int64>(size - FPosition, Count));
  String result = FDataString.substr(static_cast<size_t>(FPosition), n);
  FPosition += n;
  return result;
}

void TStringStream::WriteString(const String& AString) {
  // Overwrites at the position rather than inserting, and stores no length or terminator, so a
  // reader must know the byte count.
  WriteBuffer(AString.data(), static_cast<LongInt>(AString.size()));
}
