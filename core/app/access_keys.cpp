/*
 * Picks access keys for a form. TakesAccessKey decides which controls get one, and Candidates
 * orders the caption positions to try. AccessKeyCaptions assigns the first letter or digit not yet
 * taken, upper-cased so case never separates two keys. Marked then writes the caption with '&'
 * inserted.
 */
#include "app/access_keys.h"

#include <cctype>
#include <set>
#include <vector>

namespace tiltdesk {
namespace {

bool KeyCharacter(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) != 0;
}

char KeyOf(char ch) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

// Places in the caption to try, best first: word beginnings, then the rest.
std::vector<size_t> Candidates(const std::string& caption) {
  std::vector<size_t> initials, others;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (!KeyCharacter(caption[i])) continue;
    // For "Open file" the initials are O at 0 and f at 5; the rest follow in order: p, e, n, i, l,
    // e.
    const bool startsWord = i == 0 || !KeyCharacter(caption[i - 1]);
    (startsWord ? initials : others).push_back(i);
  }
  initials.insert(initials.end(), others.begin(), others.end());
  return initials;
}

std::string Marked(const std::string& caption, size_t at) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // When at is npos no '&' is inserted, but any '&' of the caption is still doubled.
    if (i == at) out += '&';
    out += caption[i];
    if (caption[i] == '&') out += '&';
  }
  return out;
}

}  // namespace

bool TakesAccessKey(const Form& form, const Control& c) {
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::OptionButton:
    case ControlKind::Frame:
      return true;
    case ControlKind::Label:
      // Its key moves the focus to the control it names, so that control must take the focus.
      for (const Control& other : form.Controls()) {
        if (other.labelledBy != c.name) continue;
        if (other.kind == ControlKind::ListBox || other.kind == ControlKind::TextBox ||
            other.kind == ControlKind::DriveList) {
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

std::map<std::pair<std::string, int>, std::string> AccessKeyCaptions(const Form& form) {
  std::map<std::pair<std::string, int>, std::string> captions;
  std::set<char> taken;
  for (const Control& c : form.Controls()) {
    if (!TakesAccessKey(form, c)) continue;
    size_t key = std::string::npos;
    for (size_t at : Candidates(c.caption)) {
      // The set spans the whole form; a failed insert means the key is already used, so the next
      // candidate is tried.
      if (taken.insert(KeyOf(c.caption[at])).second) {
        key = at;
        break;
      }
    }
    // A control left without a free key still gets an entry, with its own '&' doubled.
    captions[{c.name, c.index}] = Marked(c.caption, key);
  }
  return captions;
}

}  // namespace tiltdesk
