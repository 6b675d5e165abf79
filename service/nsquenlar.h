// The SOAP service that the library and the job server share, in both
// directions. soapcpp2 reads this file at build time (service/CMakeLists.txt)
// and generates the whole binding from it; nothing generated is edited.
//
// The order of declarations matters: the generator numbers the types in this
// order, and the request dispatcher tries the operations in this order.
// Member names and their case are part of the wire form.

//gsoap nsquenlar service name:      quenlar
//gsoap nsquenlar service namespace: http://ticket-link
//gsoap nsquenlar schema namespace:  http://ticket-link
//gsoap nsquenlar schema form:       unqualified

typedef char *xsd__string;
typedef int xsd__int;
typedef bool xsd__boolean;

// A block of bytes: inline base64, or a DIME attachment when id or type is set.
class xsd__base64Binary {
 public:
  unsigned char *__ptr;
  int __size;
  char *id;
  char *type;
  char *options;
};

class xsd__sLogin {
 public:
  xsd__string cUserName;
  xsd__string cUserPassword;
  xsd__int iMajorVersion;
  xsd__int iMinorVersion;
  xsd__int iPatchVersion;
  xsd__int iUserID;
  xsd__int iAccessLevel;
};

class xsd__sJobIdentification {
 public:
  xsd__string cUserName;
  xsd__string cUserPassword;
  xsd__int iUserID;
  xsd__string cWorkflowName;
  xsd__int iWorkflowID;
  xsd__int iMultiFileMagic;
  xsd__int iTicketID;
};

class xsd__sLockResult {
 public:
  xsd__boolean bSuccess;
  xsd__int iOwner;
};

class xsd__sConnectResult {
 public:
  xsd__boolean bSuccess;
  xsd__int iNotificationID;
};

class xsd__sConnectResultB {
 public:
  xsd__int iProgress;
  xsd__int iNotificationID;
};

// SOAP-encoded arrays; items travel as <item> elements.
class SOAP_INT_ARRAY {
 public:
  xsd__int *__ptr;
  int __size;
};

class SOAP_STRING_ARRAY {
 public:
  xsd__string *__ptr;
  int __size;
};

int nsquenlar__register(xsd__string cpName, xsd__string cpIpAddress, xsd__int iPort, xsd__int iFlag,
                        xsd__int &result);
int nsquenlar__isalive(xsd__int &result);
int nsquenlar__login(xsd__string cRemoteEndpoint, xsd__sLogin Login, xsd__sLogin &result);
int nsquenlar__logout(xsd__string cRemoteEndpoint, xsd__int iUserid, xsd__int &result);
int nsquenlar__setmultipar_bs(xsd__string cRemoteEndpoint, xsd__int iTicketType, xsd__int iTicketId,
                              xsd__base64Binary *data, xsd__int &result);
int nsquenlar__s_op_clear(xsd__string cRemoteEndpoint, xsd__int iTicketType, xsd__int iTicketId,
                          xsd__int &result);
int nsquenlar__s_op_set_partial(xsd__string cRemoteEndpoint, xsd__int iTicketType,
                                xsd__int iTicketId, SOAP_STRING_ARRAY ssaPartialTable,
                                xsd__int &result);
int nsquenlar__s_op_del_notif(xsd__string cRemoteEndpoint, xsd__int iTicketType, xsd__int iTicketId,
                              xsd__int hop, xsd__int &result);
int nsquenlar__m_op_create_notif(xsd__string cRemoteEndpoint, xsd__int iTicketType,
                                 xsd__int iTicketId, xsd__int hop, xsd__int &result);
int nsquenlar__m_op_create(xsd__string cRemoteEndpoint, xsd__int iTicketType, xsd__int iTicketId,
                           SOAP_STRING_ARRAY ssaPartialTable, xsd__int &result);
int nsquenlar__m_op_createnext(xsd__string cRemoteEndpoint, xsd__int iTicketType,
                               xsd__int iTicketId, xsd__int &result);
int nsquenlar__m_op_delete(xsd__string cRemoteEndpoint, xsd__int iTicketType, xsd__int iTicketId,
                           xsd__boolean force, xsd__int &result);
int nsquenlar__m_op_create_clear(xsd__string cRemoteEndpoint, xsd__int iTicketType,
                                 xsd__int iTicketId, SOAP_STRING_ARRAY ssaPartialTable,
                                 xsd__int &result);
int nsquenlar__m_op_generic_int(xsd__string cRemoteEndpoint, xsd__int iTicketType,
                                xsd__int iTicketId, xsd__int operation, xsd__int option,
                                xsd__int &result);
int nsquenlar__lock(xsd__string cRemoteEndpoint, xsd__int iTicketType, xsd__int iTicketId,
                    xsd__int iLockId, xsd__int iOwner, xsd__boolean bLock,
                    xsd__sLockResult &result);
int nsquenlar__clientconnect2(xsd__string cRemoteEndpoint, xsd__int iNotificationID,
                              xsd__boolean bContainerSpecified, SOAP_INT_ARRAY siaDefaultEnable,
                              SOAP_STRING_ARRAY ssaPartialTable, xsd__sConnectResult &result);
// One-way: no answer is written or awaited.
int nsquenlar__clientconnect2a(xsd__string cRemoteEndpoint, xsd__int iNotificationID,
                               xsd__boolean bContainerSpecified, SOAP_INT_ARRAY siaDefaultEnable,
                               SOAP_STRING_ARRAY ssaPartialTable, void);
int nsquenlar__clientconnect2b(xsd__string cRemoteEndpoint, xsd__boolean bTestOnly,
                               xsd__sConnectResultB &result);
int nsquenlar__clientopenclose(xsd__string cRemoteEndpoint, xsd__int iTicketType,
                               xsd__int iTicketId, xsd__int iNotificationID, xsd__boolean bEnable,
                               SOAP_STRING_ARRAY ssaPartialTable, xsd__int &result);
int nsquenlar__getfile(xsd__string cRemoteEndpoint, xsd__int iFiletype, xsd__string cFilename,
                       xsd__base64Binary &data);
int nsquenlar__putfile(xsd__string cRemoteEndpoint, xsd__int iFiletype, xsd__string cFilename,
                       xsd__base64Binary data, xsd__int &result);
int nsquenlar__sendjob(xsd__string cRemoteEndpoint, xsd__sJobIdentification sJobIdent,
                       xsd__int iFiletype, xsd__string cFilename, xsd__base64Binary data,
                       xsd__int &result);
int nsquenlar__sendcommand(xsd__string cRemoteEndpoint, xsd__string cCommand,
                           xsd__base64Binary data, xsd__base64Binary &result);
int nsquenlar__sendcommand2(xsd__string cRemoteEndpoint, xsd__string cCommand,
                            xsd__base64Binary data, xsd__base64Binary &result);
int nsquenlar__echo(xsd__int &result);
int nsquenlar__command(xsd__string cCommand, xsd__base64Binary data, xsd__int &result);
int nsquenlar__getinfo(xsd__base64Binary &result);
