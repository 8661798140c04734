// The standard message box as the whole program uses it: style numbers, answers, titles, and the
// mouse pointers that long operations set.
#pragma once

namespace tiltdesk {

// Styles: the buttons in the low three bits, plus the question icon.
constexpr int kMbOk = 0;
constexpr int kMbOkCancel = 1;
constexpr int kMbYesNo = 4;
constexpr int kMbButtonsMask = 7;
constexpr int kMbQuestion = 32;
// Answers.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The buttons a style asks for (kMbOk, kMbOkCancel or kMbYesNo).
constexpr int MessageBoxButtons(int style) {
  return style & kMbButtonsMask;
}
// The answer a box gives when nobody chooses: the only button, or Cancel / No.
constexpr int DefaultAnswer(int style) {
  return MessageBoxButtons(style) == kMbOk      ? kIdOk
         : MessageBoxButtons(style) == kMbYesNo ? kIdNo
                                                : kIdCancel;
}

constexpr int kPointerDefault = 0;
constexpr int kPointerHourglass = 11;

extern const char kTroubleTitle[];  // "Marvolt Update Manager Trouble"
extern const char kNoticeTitle[];   // "Marvolt Update Manager"
extern const char kBusyMessage[];   // "Wait until the current process finishes."

}  // namespace tiltdesk
