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

void mgrModelCode(int32_t a, int32_t b, int32_t type, int32_t kind, int32_t f1, int32_t f2,
                  int32_t f3, int32_t g, int32_t h, int32_t k, char code[18]) {
  for (int i = 0; i < 18; ++i) code[i] = '0';
  if (a >= 0 && a < 36) code[0] = base36(a);
  if (b >= 0 && b < 36) code[1] = base36(b);
  code[2] = typeCharacter(type);
  code[3] = kind == 1 ? '1' : kind == 2 ? '2' : kind == 4 ? '3' : '0';
  code[4] = flagCharacter(f1);
  code[5] = flagCharacter(f2);
  code[6] = flagCharacter(f3);
  code[7] = g >= 0 && g <= 5 ? static_cast<char>('0' + g) : '6';
  twoDigits(h, code + 8);
  twoDigits(k, code + 10);
}
