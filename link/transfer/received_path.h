// How a file name that a peer sends becomes a local path: expanded through
// the folder variables of the context's owner ('/' separators), so that
// "$(PreviewFolder)/p1.tif" lands in the host's preview folder. A context
// without an owner (or an owner without variables) only gets the name's
// separators made '/'.
#pragma once

#include <string>

struct soap;

std::string ResolveReceivePath(const soap* ctx, const char* name);
