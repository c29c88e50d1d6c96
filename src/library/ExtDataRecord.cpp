/*
 * Hands out extended-data records from one replaceable maker, copied to a local so the pointer
 * tested is the pointer called.
 */
#include "library/ExtDataRecord.h"

#include <atomic>

namespace Corvanta {
namespace {
std::atomic<ExtDataRecordMaker> recordMaker{nullptr};
}  // namespace

void setExtDataRecordMaker(ExtDataRecordMaker maker) { recordMaker = maker; }

std::unique_ptr<ExtDataRecord> newExtDataRecord() {
  ExtDataRecordMaker maker = recordMaker;
  return maker ? maker() : nullptr;
}

}  // namespace Corvanta
