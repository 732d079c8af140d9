#pragma once

// Installs what import and data exchange offer the shell: the grid export and the table import.
namespace ExchangeServices {
void installImportServices();
} // namespace ExchangeServices
