// Feeds arbitrary bytes to the library's record readers: custom fields
// (with named fields and pair lists), fingerprints, profiles, column
// layouts, analysis records and ZYNT texts.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "base/DataInput.h"
#include "base/DataOutput.h"
#include "library/AnalysisRecord.h"
#include "library/ColumnLayout.h"
#include "library/CustomFieldContainer.h"
#include "library/Fingerprint.h"
#include "library/Profile.h"
#include "library/Zynt.h"

namespace {

using namespace Corvanta;

// Named fields under 200, a short pair list under 203, an int pair list
// under 205, like the library's holders.
class Holder : public CustomFieldContainer {
 public:
  // This has to run here and not be left to the base destructor: once the derived part is gone,
  // virtual calls reach the base freeCustomField, and the override below would no longer release
  // fields 200, 203 and 205.
  ~Holder() override { clearCustomFields(); }
  // The value is an owning pointer stored as an integer, and the id is the only record of its real
  // type. Ids 200, 203 and 205 must therefore mean the same type in all four overrides, and the
  // pair lists need delete[] on the element type they were allocated with.
  void freeCustomField(int id, CustomFieldValue value) override {
    switch (id) {
      case 200:
        freeNamedFields(reinterpret_cast<NamedFields*>(value));
        return;
      case 203:
        delete[] reinterpret_cast<int16_t*>(value);
        return;
      case 205:
        delete[] reinterpret_cast<int32_t*>(value);
        return;
      default:
        CustomFieldContainer::freeCustomField(id, value);
    }
  }
  CustomFieldValue readCustomField(DataInput& in, int id, const CustomFieldContext* context,
                                   bool* error) override {
    switch (id) {
      case 200:
        // release() gives up the reader's ownership, so the stored value must later come back
        // through freeCustomField.
        return reinterpret_cast<CustomFieldValue>(readNamedFields(in, error).release());
      case 203:
        return reinterpret_cast<CustomFieldValue>(readShortPairs(in, error).release());
      case 205:
        return reinterpret_cast<CustomFieldValue>(readIntPairs(in, error).release());
      default:
        return CustomFieldContainer::readCustomField(in, id, context, error);
    }
  }
  bool isSavedCustomField(int id, CustomFieldValue value,
                          const CustomFieldContext* context) const override {
    return id == 200 || id == 203 || id == 205 ||
           CustomFieldContainer::isSavedCustomField(id, value, context);
  }
  void writeCustomField(DataOutput& out, int id, CustomFieldValue value,
                        const CustomFieldContext* context) const override {
    switch (id) {
      case 200:
        // Writing only borrows the value; the holder still owns it afterwards.
        writeNamedFields(out, *reinterpret_cast<const NamedFields*>(value));
        return;
      case 203:
        writeShortPairs(out, reinterpret_cast<const int16_t*>(value));
        return;
      case 205:
        writeIntPairs(out, reinterpret_cast<const int32_t*>(value));
        return;
      default:
        CustomFieldContainer::writeCustomField(out, id, value, context);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reader by its remainder: 13 gives 13 % 8 = 5, the two unpackers.
  // Remainder 7 falls to the default case.
  const unsigned char selector = data[0];
  const unsigned char* body = data + 1;
  const size_t length = size - 1;
  BufferDataInput in("fuzz", body, length);
  bool error = false;
  try {
    switch (selector % 8) {
      case 0: {
        Holder h;
        h.readCustomFields(in, nullptr, &error);
        BufferDataOutput out;
        // The error flag is not consulted first, so a holder filled by a read that failed partway
        // must be writable too.
        h.writeCustomFields(out, nullptr);  // whatever was read writes back
        break;
      }
      case 1: {
        auto f = Fingerprint::read(in, &error);
        if (f) Fingerprint::isSimilar(*f, *f);
        break;
      }
      case 2:
        Fingerprint::readUnversioned(in, &error);
        break;
      case 3:
        Profile::read(in, &error);
        break;
      case 4: {
        ColumnLayout layout;
        layout.read(in, &error);
        break;
      }
      case 5: {
        Fingerprint f;
        // Both unpackers take the raw body instead of the stream, so each sees the same bytes from
        // the start.
        f.unpack(body, length);
        AnalysisRecord::unpack(body, length);
        break;
      }
      case 6: {
        uint8_t zynt[kZyntSize];
        // The text is bounded by length alone, as fuzz input has no terminating zero.
        parseUuid(std::string_view(reinterpret_cast<const char*>(body), length), zynt);
        break;
      }
      default: {
        // The three readers share one stream and one error flag: each starts where the one before
        // stopped, even after an error.
        readShortPairs(in, &error);
        readIntPairs(in, &error);
        CustomFieldContainer::readNamedFields(in, &error);
        break;
      }
    }
  } catch (const std::exception&) {
    // Record readers refuse some input by throwing; that is not a fault.
  }
  return 0;
}
