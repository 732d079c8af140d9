#pragma once

class TMiniDB;

namespace UnitMorvek100 {

// The record store of the open data file. Made once by the unit's start-up (not opened), freed at the end of the
// run; null before and after. Everything else reaches the main store through this one object.
TMiniDB* mainDB();
// The main store when it exists and is open, else null.
TMiniDB* openMainDB();
// Makes the main store when there is none yet; it stays closed until a data file is opened.
TMiniDB& createMainDB();
// Frees the main store (closing and saving it first).
void freeMainDB();

} // namespace UnitMorvek100
