// The test job server's command line and its stdin commands (README.md).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "service/soap_context.h"
#include "tests/jobserver/binding_json.h"
#include "tests/jobserver/client_calls.h"
#include "tests/jobserver/job_server.h"
#include "tests/jobserver/json.h"

namespace {

constexpr const char* kUsage =
    "usage: tl_jobserver [--port N] [--script FILE] [--record FILE] [--discard-attachments]\n"
    "  --port N               the port, 0..65535 (0, the default: a free one)\n"
    "  --script FILE          rules, one JSON object a line\n"
    "  --record FILE          append every request served as a JSON line\n"
    "  --discard-attachments  count and sum attachments instead of keeping them\n"
    "  --help                 this text\n";

// Says what is wrong with the command line, and how it is used.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "tl_jobserver: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// The port of `text`: decimal digits only, 0..65535; -1 for anything else.
int ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int port = std::stoi(text);
  return port <= 65535 ? port : -1;
}

// One reply is one line: Dump escapes control characters, so the newline added here is the only
// one. The flush matters because stdout to a pipe is buffered, and the reader would wait for a
// reply that is still in the buffer.
void Reply(const js::Json& line) {
  std::string text = line.Dump();
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

js::Json Error(const std::string& why) {
  js::Json out = js::Json::MakeObject();
  out.Set("ok", false);
  out.Set("error", why);
  return out;
}

// Takes one rule a line and stops at the first bad one, naming file and line on stderr. Rules
// before it are already in the server by then, so the caller has to give up on false, as main
// does.
bool LoadScript(js::JobServer& server, const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "tl_jobserver: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Blank lines and lines starting with # are skipped but counted, so the number matches the
    // file. The npos test comes first, as it keeps a blank line from being indexed with npos.
    if (line.find_first_not_of(" \t\r") == std::string::npos ||
        line[line.find_first_not_of(" \t")] == '#')
      continue;
    std::string error;
    std::optional<js::Json> rule = js::Json::Parse(line, &error);
    if (!rule || !server.AddRule(*rule, &error)) {
      std::fprintf(stderr, "tl_jobserver: %s:%d: %s\n", path.c_str(), number, error.c_str());
      return false;
    }
  }
  return true;
}

// main calls this once it has found a call member, so op is not tested for null here while url is.
// Each call gets a context of its own, copied from the template, and exceptions become error
// replies so that the command loop goes on.
js::Json RunCall(soap* client_template, const js::Json& command) {
  const js::Json* op = command.Find("call");
  const js::Json* url = command.Find("url");
  const js::Json* args = command.Find("args");
  const js::Json* read_reply = command.Find("read_reply");
  if (!op->IsString() || !url || !url->IsString())
    return Error("a call needs \"call\" and \"url\"");
  svc::SoapPtr ctx = svc::CopyForSingleCall(client_template);
  if (!ctx) return Error("no context");
  try {
    return js::CallOperation(ctx.get(), op->AsString(), url->AsString(),
                             args ? *args : js::Json::MakeObject(),
                             read_reply && read_reply->IsBool() && read_reply->AsBool());
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string script, record;
  bool discard = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--discard-attachments") {
      discard = true;
      continue;
    }
    if (arg != "--port" && arg != "--script" && arg != "--record")
      return Refuse("unknown option '" + arg + "'");
    if (i + 1 >= argc) return Refuse(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--port") {
      port = ParsePort(value);
      if (port < 0) return Refuse("--port '" + value + "' is not a port number (0..65535)");
    } else if (arg == "--script") {
      script = value;
    } else {
      record = value;
    }
  }

  js::JobServer server(record);
  if (!record.empty() && !server.recording()) {
    std::fprintf(stderr, "tl_jobserver: cannot write %s\n", record.c_str());
    return 2;
  }
  if (!script.empty() && !LoadScript(server, script)) return 2;
  server.DiscardAttachments(discard);
  std::string error;
  if (!server.Start(port, &error)) {
    std::fprintf(stderr, "tl_jobserver: %s\n", error.c_str());
    return 1;
  }
  js::Json listening = js::Json::MakeObject();
  listening.Set("event", "listening");
  listening.Set("port", server.port());
  Reply(listening);

  svc::SoapPtr client_template = svc::NewClientTemplate();
  std::string line;
  // Until stdin closes: a test that goes away takes its job server with it.
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::optional<js::Json> command = js::Json::Parse(line, &error);
    if (!command || !command->IsObject()) {
      Reply(Error(command ? "a command is a JSON object" : error));
    } else if (command->Find("call")) {
      Reply(RunCall(client_template.get(), *command));
    } else if (const js::Json* op = command->Find("hold"); op && op->IsString()) {
      server.Hold(op->AsString());
      js::Json ok = js::Json::MakeObject();
      ok.Set("ok", true);
      Reply(ok);
    } else if (const js::Json* op = command->Find("release"); op && op->IsString()) {
      const js::Json* count = command->Find("count");
      js::Json ok = js::Json::MakeObject();
      ok.Set("ok", true);
      ok.Set("released",
             server.Release(op->AsString(),
                            count && count->IsInt() ? static_cast<int>(count->AsInt()) : -1));
      Reply(ok);
    } else if (const js::Json* op = command->Find("held"); op && op->IsString()) {
      js::Json ok = js::Json::MakeObject();
      ok.Set("ok", true);
      ok.Set("held", server.Held(op->AsString()));
      Reply(ok);
    } else if (const js::Json* on = command->Find("discard")) {
      if (!on->IsBool()) {
        Reply(Error("discard must be true or false"));
        continue;
      }
      server.DiscardAttachments(on->AsBool());
      js::Json ok = js::Json::MakeObject();
      ok.Set("ok", true);
      Reply(ok);
    } else if (server.AddRule(*command, &error)) {
      js::Json ok = js::Json::MakeObject();
      ok.Set("ok", true);
      Reply(ok);
    } else {
      Reply(Error(error));
    }
  }
  server.Stop();
  return 0;
}
