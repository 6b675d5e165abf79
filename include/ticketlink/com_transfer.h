/* Codes of file and job transfers between the library and a job server: the
 * type of a DIME attachment's option, which tells the receiver what the
 * attachment is and whether to stream it into a file, and the transfer code
 * of a putfile or sendjob request. Plain C, shared by hosts and the library. */
#ifndef TICKETLINK_COM_TRANSFER_H
#define TICKETLINK_COM_TRANSFER_H

#ifdef __cplusplus
extern "C" {
#endif

/* DIME option types (big-endian u16 on the wire, followed by the text's
 * length and the text). */
enum {
  DIMEOPT_BUFFER = 0,      /* "PutFile(Buffer)": a chunk, kept in memory */
  DIMEOPT_GETFILE = 1,     /* the requested file name: streamed into the requester's local path */
  DIMEOPT_PUTFILE = 2,     /* "URL,-1,-1,path": streamed into the resolved path */
  DIMEOPT_SENDJOB = 3,     /* "URL,workflow,magic,path": a job, streamed into the resolved path */
  DIMEOPT_SETMULTIPAR = 4, /* "Set_MultiPar": a parameter stream, kept in memory */
  DIMEOPT_MEMAPI = 5       /* "URL,path": a job sent from memory, kept in memory */
};

/* Transfer codes (iFiletype of putfile and sendjob; getfile sends 0). */
enum {
  FILEOP_WHOLE = 0,       /* the whole file in this one request */
  FILEOP_CREATE = 10,     /* create the file; the attachment is empty */
  FILEOP_APPEND = 11,     /* append this chunk */
  FILEOP_APPEND_LAST = 12 /* append this chunk, the last one */
};

#ifdef __cplusplus
}
#endif
#endif
