#pragma once

#include <QString>

// What stood in the way of the last write access that was refused, for the one message the user gets about it.
namespace AccessProtectUnit {

// The message for the last refused write access, in the user's language: the command refused where a button
// asked for it, what stands in the way (another workstation holding the write lock, a data folder that cannot be
// written or is full, a folder swapped meanwhile) and what to do about it.
QString refusalText();
// True when the last write access asked for was refused and the refusal was shown to the user then; the caller's
// own message about it would be a second one.
bool refusalTold();
// True when the last write access was refused because the data folder cannot be written or is full.
bool refusedForFolder();
// A write access was refused for the user's right or the state of the data, before anything was locked: text says
// why, and told whether the user has been told so already. No message about a blocked file follows it.
void noteRightRefused(const QString& text, bool told);
// A file beside the data file could not be written although the write lock was granted (the record locks): the
// folder's fault, full or not writable, is what the next refusal tells.
void noteFolderRefused(const QString& folder);
// A file beside the data file is refused for what stands in its place (a link, a named pipe) although the write
// lock was granted: that, named with the file, is what the next refusal tells.
void noteForeignEntry(const QString& file);
bool refusedForForeignEntry();
// True when the folder's file system has no room left for this user: a write refused there is told as a full
// folder, not as one that cannot be written.
bool folderIsFull(const QString& folder);
// Test seam: answers whether a folder is full in place of the file system; nullptr restores the file system's.
// Answers the previous function.
using FolderFullFunction = bool (*)(const QString& folder);
FolderFullFunction setFolderFullFunctionForTest(FolderFullFunction function);
// Why the data folder could not be written, in the user's language: full, or not writable; the folder named on a
// line of its own unless empty.
QString folderFaultText(const QString& folder, bool full);

} // namespace AccessProtectUnit
