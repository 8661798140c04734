#include "updates/update_library.h"

#include "app/main_form.h"

namespace tiltdesk {

void UpdateLibrary::ScanButton_Click() {}
void UpdateLibrary::SearchAndFillUpdateList() {}
void UpdateLibrary::UpdateListBox_Click() {}
void UpdateLibrary::UpdateListBox_DblClick() {}
void UpdateLibrary::DeleteExtractedRomFiles() {}

}  // namespace tiltdesk
