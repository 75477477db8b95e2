// The 18-character model code that score documents and the diagnosis' model information carry:
// base-36 digits, the spec-kind character, the category, three yes/no flags, the transform
// digit and two two-digit numbers.
#include "framework/model_code.h"

namespace {

char base36(int32_t digit) {
  return static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
}

char typeCharacter(int32_t type) {
  if (type >= 1 && type <= 17) return base36(type);
  switch (type) {
    case 20:
      return 'I';
    case 22:
      return 'K';
    case 26:
      return 'O';
    case 27:
      return 'P';
    case 28:
      return 'Q';
    default:
      return '0';
  }
}

char flagCharacter(int32_t flag) { return flag == 1 ? '2' : flag == 2 ? '1' : '0'; }

void twoDigits(int32_t value, char* at) {
  if (value < 0 || value >= 36 * 36) return;
  at[0] = base36(value / 36);
  at[1] = base36(value % 36);
}

}  // namespace

void moModelCode(const ModelCodeFields& f, char code[18]) {
  for (int i = 0; i < 18; ++i) code[i] = '0';
  if (f.a >= 0 && f.a < 36) code[0] = base36(f.a);
  if (f.b >= 0 && f.b < 36) code[1] = base36(f.b);
  code[2] = typeCharacter(f.type);
  code[3] = f.kind == 1 ? '1' : f.kind == 2 ? '2' : f.kind == 4 ? '3' : '0';
  code[4] = flagCharacter(f.f1);
  code[5] = flagCharacter(f.f2);
  code[6] = flagCharacter(f.f3);
  code[7] = f.g >= 0 && f.g <= 5 ? static_cast<char>('0' + f.g) : '6';
  twoDigits(f.h, code + 8);
  twoDigits(f.k, code + 10);
}
