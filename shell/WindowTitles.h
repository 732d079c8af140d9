#pragma once

namespace WindowTitles {

// Window captions are written as the forms were designed, some with a blank before the text (" Schließanlagen"),
// which the title bar would show in front of the caption. From the call on, every window's title loses such
// leading blanks whenever it is set, by its form or by a language switch. Once per application.
void dropLeadingBlanks();

} // namespace WindowTitles
