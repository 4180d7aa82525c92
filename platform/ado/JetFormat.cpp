#include "JetFormat.h"

#include "FormatSettings.h"
#include "SysUtils.h"

bool JetReadNumber(const String& text, double& value) {
  const TFormatSettings& fs = FormatSettings();
  const String t = Trim(text);
  // The text without its thousands separators, each checked to follow a
  // digit of the whole part.
  String plain;
  plain.reserve(t.size());
  size_t i = 0;
  const size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) plain += t[i++];
  bool digits = false;
  for (; i < n; ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain += c;
    } else if (c == fs.ThousandSeparator && c != fs.DecimalSeparator && i > 0 && t[i - 1] >= '0' &&
               t[i - 1] <= '9') {
      // a separator of the whole part
    } else {
      break;
    }
  }
  if (i < n && t[i] == fs.DecimalSeparator) {
    plain += t[i++];
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
      digits = true;
      plain += t[i];
    }
  }
  if (!digits) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    plain += t[i++];
    if (i < n && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    const size_t start = i;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) plain += t[i];
    if (i == start) return false;
  }
  if (i != n) return false;
  // The syntax holds: the reading fails only for a number beyond a double.
  Extended x;
  if (!TryStrToFloat(plain, x, fs)) throw EConvertError("溢出: " + t + " 超出数字的范围");
  value = double(x);
  return true;
}
