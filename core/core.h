#pragma once
// Game entries: the settings record and list row (game.h), ROM inspection (rom_file.h),
// making an entry from a file (make_game_entry.h), and the small shared pieces the other
// libraries build on: paths with the platform's separator (path.h), owned C streams (file.h),
// scanf-style number reading (scan_number.h), statuses (status.h) and the output set every
// command writes its files through, all or none and never over a file it must keep
// (output_set.h, atomic_file.h).
#include "files/atomic_file.h"
#include "files/output_set.h"
#include "files/byte_sink.h"
#include "files/file.h"
#include "game.h"
#include "make_game_entry.h"
#include "files/path.h"
#include "rom_file.h"
#include "scan_number.h"
#include "settings_store.h"
#include "files/status.h"
