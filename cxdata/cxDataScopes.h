// Scope guards the data controller's sources share.
#pragma once

// Sets a flag for the length of a scope and gives it back its old value.
class TcxFlagScope {
 public:
  explicit TcxFlagScope(bool& AFlag, bool AValue = true) : FFlag(AFlag), FOld(AFlag) { FFlag = AValue; }
  ~TcxFlagScope() { FFlag = FOld; }
  TcxFlagScope(const TcxFlagScope&) = delete;
  TcxFlagScope& operator=(const TcxFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// Holds the update lock (BeginUpdate ... EndUpdate) of a controller, or of
// anything else that has one, for the length of a scope.
template <class T>
class TcxUpdateScope {
 public:
  explicit TcxUpdateScope(T* AObject) : FObject(AObject) { FObject->BeginUpdate(); }
  ~TcxUpdateScope() { FObject->EndUpdate(); }
  TcxUpdateScope(const TcxUpdateScope&) = delete;
  TcxUpdateScope& operator=(const TcxUpdateScope&) = delete;

 private:
  T* FObject;
};
