// How a file name that a peer sends becomes a local path, and how a
// received file lands there.
//
// A name is expanded through the folder variables of the context's owner
// ('/' separators), so that "$(PreviewFolder)/p1.tif" lands in the host's
// preview folder. A context without an owner (or an owner without
// variables) only gets the name's separators made '/'.
//
// A whole received file is written to a temporary file beside its target
// and moved into place only once it is complete. The temporary gets the
// mode that a plain create of the target would (0666 less the umask), or
// the mode of the file it is to replace, so that the file that lands has
// it; its name is its own, so two transfers to one target never share one.
#pragma once

#include <cstdio>
#include <string>

struct soap;

std::string ResolveReceivePath(const soap* ctx, const char* name);

// A new temporary file beside `target` ("<target>.tl-" and a name of its
// own), open for writing; NULL (errno set) when none can be made. Its name
// goes to `temp`.
std::FILE* OpenTempBeside(const std::string& target, std::string& temp);

// Moves the closed temporary `temp` onto `target`, replacing a file there,
// whose mode it takes; "" on success, the failure's text otherwise (the
// temporary is removed then).
std::string LandTemp(const std::string& temp, const std::string& target);
