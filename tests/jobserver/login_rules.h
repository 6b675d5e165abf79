// The rules (README.md) with which a test job server answers the steps of a
// host's plain login (ComLogin): the is-alive probe, the login and the
// ticket connection.
//
//   static std::vector<std::string> Script() { return js::LoginRules(); }
//   js::JobServerProcess server(js::LoginRules({.userId = 77}));
//
// A server without a script serves a plain login already; these rules give
// the values that a test reads back (its application type, the user id and
// access level, the tickets' notification id), or answer only the one user
// name and password. A suite's own rules come after these (`more`), so that
// they win where both match; a rule that must lose to one of these goes
// before it (the steps' rules alone).
#pragma once

#include <string>
#include <vector>

namespace js {

struct LoginAnswers {
  // The is-alive answer: the server's application type.
  int applicationType = 2;
  // When not empty, the login rule matches only this user name, password.
  std::string userName = "";
  std::string password = "";
  // What the login answers.
  int userId = 42;
  int accessLevel = 3;
  // The user name that the login answers; none when empty.
  std::string answeredUserName = "";
  // The ticket connection's notification id; it always reports the
  // connection done (progress 4).
  int notificationId = 1;
};

// Each step's rule alone.
std::string IsAliveRule(int applicationType);
std::string LoginRule(const LoginAnswers& answers);
std::string TicketConnectRule(int notificationId);

// The three rules, in the order of the login's steps, then `more`.
std::vector<std::string> LoginRules(const LoginAnswers& answers = {},
                                    const std::vector<std::string>& more = {});

}  // namespace js
