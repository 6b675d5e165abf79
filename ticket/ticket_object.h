// The one base of every object that the ticket store hands out as a table
// (tickets and containers), so that one release function frees any of them.
#pragma once

class TICKET_OBJECT {
 public:
  virtual ~TICKET_OBJECT() = default;

 protected:
  TICKET_OBJECT() = default;
  TICKET_OBJECT(const TICKET_OBJECT&) = delete;
  TICKET_OBJECT& operator=(const TICKET_OBJECT&) = delete;
};
