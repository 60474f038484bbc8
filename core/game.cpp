/*
 * Builds the texts that stand for a game, such as titles, row labels and paths, from its settings
 * and entry. The entry forms extend simpler ones: listLabel() alters the settings' label, and
 * rememberedPath() appends to romPath().
 */
#include "game.h"

#include <algorithm>

#include "files/path.h"

namespace tarvos {

void setTitle(GameSettings& settings, std::string_view text) {
  // Without a zero byte find() gives npos, so the minimum is 31: a 40-character text keeps 31,
  // leaving the last array byte zero.
  text = text.substr(0, std::min(text.find('\0'), kTitleMaxLength));
  settings.title.fill('\0');
  // The database file separates fields with '|' and ends lines with CR LF, so a title that
  // held one of them would not read back as it was written.
  std::transform(text.begin(), text.end(), settings.title.begin(),
                 [](char c) { return isTitleSafe(c) ? c : ' '; });
}

std::string titleText(const GameSettings& settings) {
  const auto end = std::find(settings.title.begin(), settings.title.end(), '\0');
  return std::string(settings.title.begin(), end);
}

std::string listLabel(const GameSettings& settings) {
  std::string label(1, settings.patchText ? '*' : ' ');
  label += ' ';
  label += titleText(settings);
  return label;
}

std::string listLabel(const GameEntry& entry) {
  std::string label = listLabel(entry.settings);
  // Index 1 is the space the settings overload puts there, so it exists even when the title is
  // empty.
  if (!entry.patches.empty()) label[1] = '+';
  return label;
}

std::string romPath(const GameEntry& entry) {
  return joinPath(entry.directory ? *entry.directory : std::string(), entry.fileName);
}

std::string rememberedPath(const GameEntry& entry) {
  std::string path = romPath(entry);
  if (!entry.member.empty() && !entry.onlyRomOfArchive) {
    path += kMemberSeparator;
    path += entry.member;
  }
  return path;
}

std::string fileNameLabel(const GameEntry& entry) {
  std::string label = entry.member.empty() ? entry.fileName : entry.member + " in " + entry.fileName;
  for (const PatchSource& patch : entry.patches) {
    label += " + ";
    label += patch.member.empty() ? std::string(fileNameOf(patch.path)) : patch.member;
  }
  return label;
}

}  // namespace tarvos
