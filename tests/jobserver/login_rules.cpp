#include "tests/jobserver/login_rules.h"

#include "tests/jobserver/json.h"

namespace js {

std::string IsAliveRule(int applicationType) {
  return Json(
             Json::Object{{"op", "isalive"}, {"answer", Json::Object{{"result", applicationType}}}})
      .Dump();
}

std::string LoginRule(const LoginAnswers& answers) {
  Json rule = Json::Object{{"op", "login"}};
  Json login = Json::MakeObject();
  if (!answers.userName.empty()) login.Set("cUserName", answers.userName);
  if (!answers.password.empty()) login.Set("cUserPassword", answers.password);
  if (!login.AsObject().empty()) rule.Set("match", Json::Object{{"Login", login}});
  Json result = Json::MakeObject();
  if (!answers.answeredUserName.empty()) result.Set("cUserName", answers.answeredUserName);
  result.Set("iUserID", answers.userId);
  result.Set("iAccessLevel", answers.accessLevel);
  rule.Set("answer", Json::Object{{"result", result}});
  return rule.Dump();
}

std::string TicketConnectRule(int notificationId) {
  return Json(Json::Object{
                  {"op", "clientconnect2b"},
                  {"match", Json::Object{{"bTestOnly", false}}},
                  {"answer",
                   Json::Object{{"result", Json::Object{{"iProgress", 4},
                                                        {"iNotificationID", notificationId}}}}}})
      .Dump();
}

std::vector<std::string> LoginRules(const LoginAnswers& answers,
                                    const std::vector<std::string>& more) {
  std::vector<std::string> rules = {IsAliveRule(answers.applicationType), LoginRule(answers),
                                    TicketConnectRule(answers.notificationId)};
  rules.insert(rules.end(), more.begin(), more.end());
  return rules;
}

}  // namespace js
