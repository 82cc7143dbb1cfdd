#pragma once
// The option records kept as fixed-size binary values in the config store, each the exact
// bytes it is stored as.
#include "platform/byte_record.h"

struct TTvrOptsRec : platform::ByteRecord<56> {};   // "TvrOpts"
struct TDefApprRec : platform::ByteRecord<48> {};   // "DefAppr"
struct TGalOptsRec : platform::ByteRecord<80> {};   // "GalOpts"
struct TAnClOptsRec : platform::ByteRecord<32> {};  // "AnClOpts"
struct TTavSSCfgRec : platform::ByteRecord<28> {};  // "TavSSCfg"
struct TTavAVCfgRec : platform::ByteRecord<16> {};  // "TavAVCfg"
