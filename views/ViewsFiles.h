#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TMiniDB;

// File and record steps the floor plans and linked files share.
namespace ViewsFiles {

// The plan record and all its door symbols deactivated in one change; false when not saved.
bool deactivatePlanWithSymbols(int64_t planId);
// The record's links of a class in their stored order.
std::vector<int64_t> linksOf(TMiniDB& db, int64_t id, int linkClass);

} // namespace ViewsFiles
