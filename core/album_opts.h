#pragma once
// The album's 120-byte option block, kept as the bytes the album file holds.
#include "platform/byte_record.h"

struct TAlbumOpts : platform::ByteRecord<120> {};
