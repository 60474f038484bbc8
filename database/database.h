#pragma once
// The settings database: the CRC-keyed store of game settings (settings_database.h) and its
// text file "tarvos.dat" (database_file.h).
#include "database_file.h"
#include "settings_database.h"
