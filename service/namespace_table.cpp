// The binding's namespace table, the global `namespaces` that the gSOAP
// runtime and every context of this system use. Defined here and nowhere
// else; compiled with default visibility (see CMakeLists.txt).
#include "quenlar.nsmap"
