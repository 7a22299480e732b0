#pragma once
// Replacing a file's whole contents so that the old contents stay whole whatever fails: the new
// bytes go to a temporary file of this run's own beside the target, are flushed to the disk,
// and the temporary file is then renamed over the target. A reader sees the old file or the new
// one, never a part of either; a full disk, a write error or a crash leaves the old file as it
// was. The new file keeps the target's permissions (and owner, where allowed).
//
// A symbolic link is written through: the file it finally points to is replaced and the link
// stays a link.
//
// The temporary file is named ".<name>.<process id>.<counter>.<random>.tmp"; a name too long to
// leave room for that is cut and a hash of it added (platform/NameBeside.h), so that every name
// the file system allows can be written. A temporary file a killed program left behind is
// removed at the next write to its target.
#include <filesystem>
#include <string_view>

struct FileReplaceResult {
    int Error = 0;  // an errno value; 0 when the new contents are in place
    bool Ok() const { return Error == 0; }
};

// Syncs folder's entries, so that a file made or renamed there is on the disk by its name; a
// folder that cannot be synced (some file systems refuse) is left as it is.
void SyncFolder(const std::filesystem::path& folder);

// The file a write to path lands in: path itself, or what its chain of symbolic links finally
// names (which need not exist yet). Links that loop give path itself.
std::filesystem::path FinalLinkTarget(const std::filesystem::path& path);

// Makes bytes the contents of target (created when missing). Refused, with the old file left
// alone: a target that is not a regular file (EISDIR for a folder, EINVAL for anything else)
// and an existing target the user may not write (EACCES), as writing it in place would be.
FileReplaceResult ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes);
