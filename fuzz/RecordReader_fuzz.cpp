// Feeds arbitrary bytes to a memory record reader. The first half of the input
// chooses which primitive or codec reads next, the second half is the record;
// nothing may crash, leak or allocate beyond what the record can hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "base/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Corvanta;
  const size_t half = size / 2;
  const uint8_t* ops = data;
  BufferDataInput in("fuzz", data + half, size - half);
  in.setLegacyStrings(half > 0 && (ops[0] & 0x80) != 0);
  StringTable table;
  std::vector<unsigned char> bytes;
  std::wstring wide;
  std::string narrow;
  bool error = false;
  for (size_t k = 0; k < half; ++k) {
    switch (ops[k] % 16) {
      case 0: in.readByte(&error); break;
      case 1: in.readBool(&error); break;
      case 2: in.readShort(&error); break;
      case 3: in.readInt(&error); break;
      case 4: in.readLong(&error); break;
      case 5: in.readDouble(&error); break;
      case 6: in.readUTF(wide, &error); break;
      case 7: in.readNarrowUTF(narrow, &error); break;
      case 8: readOptionalUTF(in, &error); break;
      case 9: readNullableUTF(in, &error); break;
      case 10: {
        int n = 0;
        readByteArray(in, bytes, n, &error);
        if (!error && static_cast<size_t>(n) != bytes.size()) __builtin_trap();
        break;
      }
      case 11: skipBytes(in, ops[k] >> 4, &error); break;
      case 12: {
        const wchar_t* s = readStringRef(in, table, &error);
        if (s && *s) wide = s;
        break;
      }
      case 13: readScrambledString(in, &error); break;
      case 14: {
        // What was read writes back and reads again the same.
        if (in.readUTF(wide, &error)) {
          BufferDataOutput out;
          out.writeUTF(wide);
          BufferDataInput again("", out.bytes());
          bool e = false;
          std::wstring back;
          if (!again.readUTF(back, &e) || back != wide) __builtin_trap();
        }
        break;
      }
      default: in.setLegacyStrings(!in.legacyStrings()); break;
    }
  }
  if (error != in.failed()) __builtin_trap();
  return 0;
}
