#!/usr/bin/env python3
"""Checks the service on the wire with a peer that does not use gSOAP.

A gSOAP-to-gSOAP round trip would hide asymmetries between the writer and the
reader, so this peer builds its HTTP, DIME and SOAP bytes by hand:

- as a client of the test job server, it sends every operation's request and
  checks the answer byte by byte (HTTP header, DIME records, envelope, the
  response element and its members) and what the server read (its record);
- as a server, it has the job server call every operation on it and checks
  the request the binding writes, then answers by hand and checks what the
  binding read back;
- it checks the reading rules (member order, unknown and prefixed members,
  types, arrays, references, headers), attachments, faults and keep-alive.

Usage: wire_test.py <path of tl_jobserver> [unittest arguments]
"""

import base64
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

JOBSERVER = None

SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
SOAP12_ENV = "http://www.w3.org/2003/05/soap-envelope"
SOAP_ENC = "http://schemas.xmlsoap.org/soap/encoding/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
XSD = "http://www.w3.org/2001/XMLSchema"
TL = "http://ticket-link"

# ---------------------------------------------------------------- the contract

LOGIN = [("cUserName", "str"), ("cUserPassword", "str"), ("iMajorVersion", "int"), ("iMinorVersion", "int"),
         ("iPatchVersion", "int"), ("iUserID", "int"), ("iAccessLevel", "int")]
JOB_IDENT = [("cUserName", "str"), ("cUserPassword", "str"), ("iUserID", "int"), ("cWorkflowName", "str"),
             ("iWorkflowID", "int"), ("iMultiFileMagic", "int"), ("iTicketID", "int")]
LOCK_RESULT = [("bSuccess", "bool"), ("iOwner", "int")]
CONNECT_RESULT = [("bSuccess", "bool"), ("iNotificationID", "int")]
CONNECT_RESULT_B = [("iProgress", "int"), ("iNotificationID", "int")]
CLASSES = {"login": LOGIN, "job": JOB_IDENT, "lock": LOCK_RESULT, "conn": CONNECT_RESULT, "connb": CONNECT_RESULT_B}
# Class-typed outputs answer with the class element itself.
CLASS_ELEMENTS = {"login": "sLogin", "lock": "sLockResult", "conn": "sConnectResult", "connb": "sConnectResultB"}

EP = ("cRemoteEndpoint", "str")
TICKET = [EP, ("iTicketType", "int"), ("iTicketId", "int")]
CONNECT = [EP, ("iNotificationID", "int"), ("bContainerSpecified", "bool"), ("siaDefaultEnable", "iarr"),
           ("ssaPartialTable", "sarr")]

# Element name, request members in order, output member name and kind
# (None for the one-way operation), in declaration order.
OPERATIONS = [
    ("register", [("cpName", "str"), ("cpIpAddress", "str"), ("iPort", "int"), ("iFlag", "int")], "result", "int"),
    ("isalive", [], "result", "int"),
    ("login", [EP, ("Login", "login")], "result", "login"),
    ("logout", [EP, ("iUserid", "int")], "result", "int"),
    ("setmultipar-bs", TICKET + [("data", "b64")], "result", "int"),
    ("s-op-clear", TICKET, "result", "int"),
    ("s-op-set-partial", TICKET + [("ssaPartialTable", "sarr")], "result", "int"),
    ("s-op-del-notif", TICKET + [("hop", "int")], "result", "int"),
    ("m-op-create-notif", TICKET + [("hop", "int")], "result", "int"),
    ("m-op-create", TICKET + [("ssaPartialTable", "sarr")], "result", "int"),
    ("m-op-createnext", TICKET, "result", "int"),
    ("m-op-delete", TICKET + [("force", "bool")], "result", "int"),
    ("m-op-create-clear", TICKET + [("ssaPartialTable", "sarr")], "result", "int"),
    ("m-op-generic-int", TICKET + [("operation", "int"), ("option", "int")], "result", "int"),
    ("lock", TICKET + [("iLockId", "int"), ("iOwner", "int"), ("bLock", "bool")], "result", "lock"),
    ("clientconnect2", CONNECT, "result", "conn"),
    ("clientconnect2a", CONNECT, None, None),
    ("clientconnect2b", [EP, ("bTestOnly", "bool")], "result", "connb"),
    ("clientopenclose", TICKET + [("iNotificationID", "int"), ("bEnable", "bool"), ("ssaPartialTable", "sarr")],
     "result", "int"),
    ("getfile", [EP, ("iFiletype", "int"), ("cFilename", "str")], "data", "b64"),
    ("putfile", [EP, ("iFiletype", "int"), ("cFilename", "str"), ("data", "b64")], "result", "int"),
    ("sendjob", [EP, ("sJobIdent", "job"), ("iFiletype", "int"), ("cFilename", "str"), ("data", "b64")],
     "result", "int"),
    ("sendcommand", [EP, ("cCommand", "str"), ("data", "b64")], "result", "b64"),
    ("sendcommand2", [EP, ("cCommand", "str"), ("data", "b64")], "result", "b64"),
    ("echo", [], "result", "int"),
    ("command", [("cCommand", "str"), ("data", "b64")], "result", "int"),
    ("getinfo", [], "result", "b64"),
]

# ------------------------------------------------ sample values in three forms


def sample(kind, seed):
    """A value of the kind, in the JSON form the job server uses."""
    if kind == "str":
        return "v%d<&>\u00e4" % seed  # markup characters and a byte above 0x7F
    if kind == "int":
        return -1000 - seed if seed % 2 else 1000 + seed
    if kind == "bool":
        return True
    if kind == "sarr":
        return ["Job/Key%d" % seed, "", "Output/*"]
    if kind == "iarr":
        return [seed, -7, 0]
    if kind == "b64":
        return {"hex": bytes([0, 1, 2, 0xFF, seed & 0xFF]).hex()}
    fields = CLASSES[kind]
    return {name: sample(k, seed * 10 + i) for i, (name, k) in enumerate(fields)}


def text_bytes(value):
    """The bytes a JSON string stands for (one byte per character)."""
    return value.encode("latin-1")


def xml_text(value):
    """The XML character data of a text, written by hand."""
    s = value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return s.encode("utf-8")  # each byte travels as the character of the same code


def to_xml(name, kind, value):
    """A member element as a peer writes it."""
    tag = name.encode()
    if value is None:
        return b""
    if kind == "str":
        return b"<%s>%s</%s>" % (tag, xml_text(value), tag)
    if kind == "int":
        return b"<%s>%d</%s>" % (tag, value, tag)
    if kind == "bool":
        return b"<%s>%s</%s>" % (tag, b"true" if value else b"false", tag)
    if kind in ("sarr", "iarr"):
        item_type = b"xsd:string" if kind == "sarr" else b"xsd:int"
        items = b"".join(b"<item>%s</item>" % (xml_text(v) if kind == "sarr" else str(v).encode()) for v in value)
        return b'<%s SOAP-ENC:arrayType="%s[%d]">%s</%s>' % (tag, item_type, len(value), items, tag)
    if kind == "b64":
        return b"<%s>%s</%s>" % (tag, base64.b64encode(bytes.fromhex(value["hex"])), tag)
    fields = CLASSES[kind]
    return b"<%s>%s</%s>" % (tag, b"".join(to_xml(n, k, value.get(n)) for n, k in fields), tag)


def recorded(kind, value):
    """What the job server records for a value it read."""
    if kind == "b64":
        data = bytes.fromhex(value["hex"])
        return {"hex": data.hex(), "size": len(data), "id": None, "type": None, "options": None}
    if kind in CLASSES:
        out = {n: recorded(k, value.get(n)) for n, k in CLASSES[kind]}
        if out.get("cUserPassword") is not None:
            out["cUserPassword"] = "***"  # the record never holds a password
        return out
    return value


def from_xml(test, elem, kind):
    """Reads a member element written by the binding, checking its form."""
    where = elem.tag
    if kind in ("sarr", "iarr"):
        item_type = "xsd:string" if kind == "sarr" else "xsd:int"
        items = list(elem)
        test.assertEqual(elem.get("{%s}arrayType" % SOAP_ENC), "%s[%d]" % (item_type, len(items)), where)
        test.assertEqual(set(elem.attrib), {"{%s}arrayType" % SOAP_ENC}, where)
        test.assertEqual([i.tag for i in items], ["item"] * len(items), where)
        if kind == "sarr":
            return [text_of(i) for i in items]
        return [int(i.text) for i in items]
    test.assertEqual(elem.attrib, {}, where)  # no xsi:type, no id or href
    if kind == "str":
        return text_of(elem)
    if kind == "int":
        return int(elem.text)
    if kind == "bool":
        test.assertIn(elem.text, ("true", "false"), where)
        return elem.text == "true"
    if kind == "b64":
        return {"hex": base64.b64decode(elem.text or "").hex()}
    fields = CLASSES[kind]
    children = list(elem)
    written = [(n, k) for n, k in fields if any(c.tag == n for c in children)]
    test.assertEqual([c.tag for c in children], [n for n, _ in written], where + ": members in declaration order")
    return {n: from_xml(test, c, k) for (n, k), c in zip(written, children)}


def text_of(elem):
    """The bytes of an element's text as a JSON string of bytes: each
    character's code is one byte."""
    return elem.text or ""


def parsed_answer(kind, value):
    """What the job server reports for an answer value it read."""
    if kind == "b64":
        data = bytes.fromhex(value["hex"])
        return {"hex": data.hex(), "size": len(data), "id": None, "type": None, "options": None}
    if kind in CLASSES:
        return {n: value.get(n) for n, _ in CLASSES[kind]}
    return value


# ---------------------------------------------------------------------- DIME

DIME_VERSION = 1
TNF_MEDIA = 1
TNF_URI = 2


class DimeRecord:
    def __init__(self, data, type_=b"", id_=b"", options=b"", tnf=TNF_URI, mb=False, me=False, cf=False):
        self.data, self.type, self.id, self.options = data, type_, id_, options
        self.tnf, self.mb, self.me, self.cf = tnf, mb, me, cf

    def __repr__(self):
        return "DimeRecord(mb=%s me=%s tnf=%d id=%r type=%r options=%r %d bytes)" % (
            self.mb, self.me, self.tnf, self.id, self.type, self.options, len(self.data))


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def build_dime(records):
    out = b""
    for i, r in enumerate(records):
        flags = (DIME_VERSION << 3) | (4 if i == 0 else 0) | (2 if i == len(records) - 1 else 0)
        out += bytes([flags, r.tnf << 4]) + struct.pack(">HHHI", len(r.options), len(r.id), len(r.type), len(r.data))
        out += pad4(r.options) + pad4(r.id) + pad4(r.type) + pad4(r.data)
    return out


def parse_dime(test, payload):
    """Splits a DIME message, checking version, reserved bits and zero padding."""
    records, pos = [], 0
    while pos < len(payload):
        test.assertGreaterEqual(len(payload) - pos, 12, "DIME header cut off")
        b0, b1 = payload[pos], payload[pos + 1]
        opt_len, id_len, type_len, data_len = struct.unpack(">HHHI", payload[pos + 2:pos + 12])
        test.assertEqual(b0 >> 3, DIME_VERSION, "DIME version")
        test.assertEqual(b1 & 0x0F, 0, "DIME reserved bits")
        pos += 12
        fields = []
        for length in (opt_len, id_len, type_len, data_len):
            fields.append(payload[pos:pos + length])
            padding = payload[pos + length:pos + length + (-length % 4)]
            test.assertEqual(padding, b"\0" * (-length % 4), "DIME padding must be zero bytes")
            pos += length + (-length % 4)
        test.assertLessEqual(pos, len(payload), "DIME record runs past the message")
        records.append(DimeRecord(fields[3], fields[2], fields[1], fields[0], tnf=b1 >> 4,
                                  mb=bool(b0 & 4), me=bool(b0 & 2), cf=bool(b0 & 1)))
    test.assertTrue(records, "empty DIME message")
    test.assertTrue(records[0].mb, "first record carries MB")
    test.assertTrue(records[-1].me, "last record carries ME")
    test.assertEqual([r.mb for r in records[1:]], [False] * (len(records) - 1))
    test.assertEqual([r.me for r in records[:-1]], [False] * (len(records) - 1))
    test.assertEqual([r.cf for r in records], [False] * len(records))
    return records


# ---------------------------------------------------------------------- HTTP


class Message:
    def __init__(self, start, headers, body):
        self.start, self.headers, self.body = start, headers, body

    @property
    def status(self):
        return int(self.start.split()[1])


def read_message(sock, buffered=b""):
    """Reads one HTTP message; returns (message or None at EOF, rest)."""
    data = buffered
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            if data:
                raise AssertionError("connection closed inside an HTTP header: %r" % data)
            return None, b""
        data += chunk
    head, data = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, value = line.split(":", 1)
        headers[name.strip().lower()] = value.strip()
    if "content-length" in headers:
        length = int(headers["content-length"])
        while len(data) < length:
            chunk = sock.recv(65536)
            if not chunk:
                raise AssertionError("connection closed inside an HTTP body")
            data += chunk
        return Message(lines[0], headers, data[:length]), data[length:]
    if headers.get("transfer-encoding", "").lower() == "chunked":
        body = b""
        while True:
            while b"\r\n" not in data:
                data += sock.recv(65536)
            size_line, data = data.split(b"\r\n", 1)
            size = int(size_line.split(b";")[0], 16)
            while len(data) < size + 2:
                data += sock.recv(65536)
            body, data = body + data[:size], data[size + 2:]
            if size == 0:
                return Message(lines[0], headers, body), data
    while True:  # until the peer closes
        chunk = sock.recv(65536)
        if not chunk:
            return Message(lines[0], headers, data), b""
        data += chunk


def request_bytes(body, content_type="application/dime", keep_alive=False, soap_action='""'):
    head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\nContent-Length: %d\r\n" % (
        content_type, len(body))
    head += "Connection: %s\r\n" % ("keep-alive" if keep_alive else "close")
    if soap_action is not None:
        head += "SOAPAction: %s\r\n" % soap_action
    return head.encode() + b"\r\n" + body


def response_bytes(body, status="200 OK", content_type="application/dime"):
    return ("HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
        status, content_type, len(body))).encode() + body


def is_closed(sock, timeout=5.0):
    """True when the peer has closed the connection (EOF within the time-out)."""
    sock.settimeout(timeout)
    try:
        return sock.recv(1) == b""
    except (ConnectionResetError, socket.timeout):
        return False


# ---------------------------------------------------------------------- SOAP


def envelope(body, header=b"", env_ns=SOAP_ENV):
    return (b'<?xml version="1.0" encoding="UTF-8"?>'
            b'<SOAP-ENV:Envelope xmlns:SOAP-ENV="' + env_ns.encode() + b'"'
            b' xmlns:SOAP-ENC="' + SOAP_ENC.encode() + b'" xmlns:xsi="' + XSI.encode() + b'"'
            b' xmlns:xsd="' + XSD.encode() + b'" xmlns:nsquenlar="' + TL.encode() + b'">'
            + header + b"<SOAP-ENV:Body>" + body + b"</SOAP-ENV:Body></SOAP-ENV:Envelope>")


def soap_dime(body, header=b"", attachments=(), env_ns=SOAP_ENV):
    """A DIME message: the envelope, then the attachments."""
    return build_dime([DimeRecord(envelope(body, header, env_ns), env_ns.encode())] + list(attachments))


def request_element(op, members):
    """The request element of `op` with the given (name, kind, value) members."""
    tag = b"nsquenlar:" + op.encode()
    return b"<" + tag + b">" + b"".join(to_xml(n, k, v) for n, k, v in members) + b"</" + tag + b">"


class Envelope:
    """A parsed envelope; checks what every message of the service shares."""

    def __init__(self, test, xml, env_ns=SOAP_ENV):
        self.root = ET.fromstring(xml)
        test.assertEqual(self.root.tag, "{%s}Envelope" % env_ns)
        for elem in self.root.iter():
            test.assertNotIn("{%s}encodingStyle" % env_ns, elem.attrib, "literal messages have no encodingStyle")
            test.assertNotIn("{%s}type" % XSI, elem.attrib, "literal messages have no xsi:type")
            test.assertNotIn("{%s}nil" % XSI, elem.attrib, "no nil output")
        bodies = [c for c in self.root if c.tag == "{%s}Body" % env_ns]
        test.assertEqual(len(bodies), 1)
        test.assertEqual(len(list(bodies[0])), 1, "the Body holds exactly one element")
        self.element = list(bodies[0])[0]

    def fault(self):
        if self.element.tag != "{%s}Fault" % SOAP_ENV:
            return None
        return {c.tag: (c.text or "") for c in self.element}


def read_soap(test, message, env_ns=SOAP_ENV):
    """The DIME records and the envelope of an HTTP message of the service."""
    test.assertTrue(message.headers.get("content-type", "").startswith("application/dime"), message.headers)
    records = parse_dime(test, message.body)
    test.assertEqual(records[0].tnf, TNF_URI, "the envelope record's type is a URI")
    test.assertEqual(records[0].type, env_ns.encode())
    return records, Envelope(test, records[0].data, env_ns)


# ----------------------------------------------------------------- job server


class JobServer:
    """The test job server as a child process."""

    def __init__(self, rules=()):
        self.dir = tempfile.TemporaryDirectory(prefix="tl_wire.")
        self.record_path = os.path.join(self.dir.name, "record.jsonl")
        script = os.path.join(self.dir.name, "script.jsonl")
        with open(script, "w") as f:
            for rule in rules:
                f.write(json.dumps(rule) + "\n")
        self.proc = subprocess.Popen([JOBSERVER, "--port", "0", "--script", script, "--record", self.record_path],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        listening = json.loads(self.proc.stdout.readline())
        self.port = listening["port"]
        if 50006 <= self.port <= 50026:
            raise AssertionError("the job server took a port of the library's range")

    def command(self, command):
        self.proc.stdin.write((json.dumps(command) + "\n").encode())
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def records(self):
        with open(self.record_path) as f:
            return [json.loads(line) for line in f if line.endswith("\n")]

    def wait_records(self, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            records = self.records()
            if len(records) >= count or time.monotonic() > deadline:
                return records
            time.sleep(0.005)

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def exchange(self, body, **kwargs):
        """One request on its own connection; the answer (None when nothing came)."""
        with self.connect() as sock:
            sock.sendall(request_bytes(body, **kwargs))
            message, _ = read_message(sock)
            return message

    def close(self):
        """Ends the server; its exit status (a sanitizer's report fails it)."""
        self.proc.stdin.close()
        status = self.proc.wait(timeout=10)
        self.proc.stdout.close()
        self.dir.cleanup()
        return status


class JobServerTest(unittest.TestCase):
    rules = ()

    @classmethod
    def setUpClass(cls):
        cls.server = JobServer(cls.rules)

    @classmethod
    def tearDownClass(cls):
        if cls.server.close() != 0:
            raise AssertionError("the job server did not end cleanly")

    def last_record(self, op):
        records = self.server.records()
        self.assertTrue(records, "nothing recorded")
        self.assertEqual(records[-1]["op"], op)
        return records[-1]["request"]

    def serve(self, op, members=(), header=b"", expect_fault=None):
        """Sends a request; returns the envelope (or the fault dict when expected)."""
        body = soap_dime(request_element(op, members), header)
        message = self.server.exchange(body)
        self.assertIsNotNone(message, "no answer to " + op)
        _, env = read_soap(self, message)
        if expect_fault:
            self.assertEqual(message.status, 500)
            self.assertEqual(message.headers.get("connection"), "close")
            fault = env.fault()
            self.assertIsNotNone(fault, "a fault was expected")
            self.assertEqual(fault.get("faultcode"), expect_fault, fault)
            return fault
        self.assertEqual(message.status, 200, env.fault())
        return env


# ---------------------------------------------------------------------- tests


def answer_of(op_index, out_kind):
    """The scripted answer of an operation, distinct per operation."""
    return sample(out_kind, 50 + op_index)


class EveryOperationServed(JobServerTest):
    """Each operation's request is read member by member and its answer is written as fixed."""

    rules = [{"op": op, "answer": {out: answer_of(i, kind)}}
             for i, (op, _, out, kind) in enumerate(OPERATIONS) if out]

    def test_every_operation(self):
        for i, (op, members, out, out_kind) in enumerate(OPERATIONS):
            with self.subTest(op=op):
                values = [(n, k, sample(k, i * 10 + j)) for j, (n, k) in enumerate(members)]
                body = soap_dime(request_element(op, values))
                with self.server.connect() as sock:
                    sock.sendall(request_bytes(body))
                    message, _ = read_message(sock)
                    if out is None:
                        # One-way: nothing at all comes back.
                        self.assertIsNone(message)
                    else:
                        self.check_answer(i, op, out, out_kind, message)
                self.assertEqual(self.last_record(op), {n: recorded(k, v) for n, k, v in values})

    def check_answer(self, i, op, out, out_kind, message):
        self.assertEqual(message.start, "HTTP/1.1 200 OK")
        records, env = read_soap(self, message)
        self.assertEqual(len(records), 1, "no attachment in this answer")
        if out_kind in CLASS_ELEMENTS:
            self.assertEqual(env.element.tag, "{%s}%s" % (XSD, CLASS_ELEMENTS[out_kind]))
            self.assertEqual(from_xml(self, env.element, out_kind), answer_of(i, out_kind))
        else:
            self.assertEqual(env.element.tag, "{%s}%sResponse" % (TL, op))
            children = list(env.element)
            self.assertEqual([c.tag for c in children], [out])
            self.assertEqual(from_xml(self, children[0], out_kind), answer_of(i, out_kind))

    def test_missing_members_keep_their_defaults(self):
        defaults = {"str": None, "int": 0, "bool": False, "sarr": None, "iarr": None}
        for op, members, out, _ in OPERATIONS:
            if not members or out is None:
                continue
            with self.subTest(op=op):
                self.serve(op)
                want = {}
                for n, k in members:
                    if k == "b64":  # an empty element for data, except the optional one
                        want[n] = None if op == "setmultipar-bs" else {
                            "hex": None, "size": 0, "id": None, "type": None, "options": None}
                    elif k in CLASSES:
                        want[n] = {m: defaults[mk] for m, mk in CLASSES[k]}
                    else:
                        want[n] = defaults[k]
                self.assertEqual(self.last_record(op), want)

    def test_names_are_exact(self):
        # Case counts: "iUserid" in logout, "iUserID" in the data classes.
        self.serve("logout", [("iUserID", "int", 5)])
        self.assertEqual(self.last_record("logout")["iUserid"], 0)
        self.serve("logout", [("iUserid", "int", 5)])
        self.assertEqual(self.last_record("logout")["iUserid"], 5)


class ReadingRules(JobServerTest):
    """How members, types, arrays and envelopes are read."""

    def test_member_forms(self):
        T = b"<iTicketType>3</iTicketType>"
        cases = [
            # name, members of s-op-clear as raw XML, the recorded request
            ("declaration order", T + b"<iTicketId>4</iTicketId>", {"iTicketType": 3, "iTicketId": 4}),
            ("reverse order", b"<iTicketId>4</iTicketId>" + T, {"iTicketType": 3, "iTicketId": 4}),
            ("unknown member skipped", b"<zz><deep>1</deep></zz>" + T, {"iTicketType": 3, "iTicketId": 0}),
            ("prefixed member ignored", b'<x:iTicketType xmlns:x="http://ticket-link">3</x:iTicketType>',
             {"iTicketType": 0, "iTicketId": 0}),
            ("second occurrence unknown", T + b"<iTicketType>9</iTicketType>", {"iTicketType": 3, "iTicketId": 0}),
            ("xsi:type short", b'<iTicketType xsi:type="xsd:short">3</iTicketType>', {"iTicketType": 3, "iTicketId": 0}),
            ("negative", b"<iTicketType>-3</iTicketType>", {"iTicketType": -3, "iTicketId": 0}),
        ]
        for name, xml, want in cases:
            with self.subTest(name):
                body = soap_dime(b"<nsquenlar:s-op-clear>" + xml + b"</nsquenlar:s-op-clear>")
                message = self.server.exchange(body)
                self.assertEqual(message.status, 200)
                got = self.last_record("s-op-clear")
                self.assertEqual({k: got[k] for k in want}, want)

    def test_values(self):
        cases = [
            # name, op, raw member XML, member, recorded value
            ("boolean 1", "m-op-delete", b"<force>1</force>", "force", True),
            ("boolean 0", "m-op-delete", b"<force>0</force>", "force", False),
            ("boolean true", "m-op-delete", b"<force>true</force>", "force", True),
            ("empty text", "command", b"<cCommand></cCommand>", "cCommand", ""),
            ("U+00E4 arrives as byte E4", "command", "<cCommand>\u00e4</cCommand>".encode(), "cCommand", "\u00e4"),
            ("U+20AC arrives as byte AC", "command", "<cCommand>\u20ac</cCommand>".encode(), "cCommand", "\u00ac"),
            ("character reference", "command", b"<cCommand>a&#9;&lt;b</cCommand>", "cCommand", "a\t<b"),
            ("inline base64", "command", b"<data>aGk=</data>", "data",
             {"hex": "6869", "size": 2, "id": None, "type": None, "options": None}),
            ("empty array", "m-op-create", b"<ssaPartialTable></ssaPartialTable>", "ssaPartialTable", None),
            ("empty array with count", "m-op-create", b'<ssaPartialTable SOAP-ENC:arrayType="xsd:string[0]"></ssaPartialTable>',
             "ssaPartialTable", []),
            ("item names play no part", "m-op-create",
             b'<ssaPartialTable SOAP-ENC:arrayType="xsd:string[3]"><item>a</item><item/><x>c</x></ssaPartialTable>',
             "ssaPartialTable", ["a", "", "c"]),
            ("items beyond the count skipped", "clientconnect2",
             b'<siaDefaultEnable SOAP-ENC:arrayType="xsd:int[2]"><item>1</item><item>2</item><item>3</item>'
             b"</siaDefaultEnable>", "siaDefaultEnable", [1, 2]),
            ("fewer items than the count", "clientconnect2",
             b'<siaDefaultEnable SOAP-ENC:arrayType="xsd:int[3]"><item>5</item></siaDefaultEnable>',
             "siaDefaultEnable", [5, 0, 0]),
            ("offset and position", "clientconnect2",
             b'<siaDefaultEnable SOAP-ENC:arrayType="xsd:int[4]" SOAP-ENC:offset="[1]"><item>1</item>'
             b'<item SOAP-ENC:position="[3]">9</item></siaDefaultEnable>', "siaDefaultEnable", [1, 0, 9]),
            ("anyType items", "clientconnect2",
             b'<siaDefaultEnable SOAP-ENC:arrayType="xsd:anyType[1]"><item>4</item></siaDefaultEnable>',
             "siaDefaultEnable", [4]),
            ("array without count", "clientconnect2",
             b"<siaDefaultEnable><item>4</item><item>5</item></siaDefaultEnable>", "siaDefaultEnable", [4, 5]),
        ]
        for name, op, xml, member, want in cases:
            with self.subTest(name):
                tag = b"nsquenlar:" + op.encode()
                message = self.server.exchange(soap_dime(b"<" + tag + b">" + xml + b"</" + tag + b">"))
                self.assertEqual(message.status, 200, name)
                self.assertEqual(self.last_record(op)[member], want)

    def test_refused_requests(self):
        mu = b' SOAP-ENV:mustUnderstand="1"'
        cases = [
            # name, body, header, fault code, text in the fault string
            ("unknown operation", b"<nsquenlar:nosuchop/>", b"", "SOAP-ENV:Client", "not implemented"),
            ("operation in another namespace", b'<o:echo xmlns:o="http://other"/>', b"", "SOAP-ENV:Client",
             "not implemented"),
            ("member to be understood", b"<nsquenlar:s-op-clear><zz" + mu + b">1</zz></nsquenlar:s-op-clear>", b"",
             "SOAP-ENV:MustUnderstand", "must be understood"),
            ("header entry to be understood", b"<nsquenlar:echo/>",
             b'<SOAP-ENV:Header><h:x xmlns:h="urn:h"' + mu + b">1</h:x></SOAP-ENV:Header>",
             "SOAP-ENV:MustUnderstand", "must be understood"),
            ("letter after digits", b"<nsquenlar:s-op-clear><iTicketType>3x</iTicketType></nsquenlar:s-op-clear>",
             b"", "SOAP-ENV:Client", "iTicketType"),
            ("boolean word", b"<nsquenlar:m-op-delete><force>yes</force></nsquenlar:m-op-delete>", b"",
             "SOAP-ENV:Client", "force"),
            ("xsi:type of another kind",
             b'<nsquenlar:s-op-clear><iTicketType xsi:type="xsd:string">3</iTicketType></nsquenlar:s-op-clear>', b"",
             "SOAP-ENV:Client", "iTicketType"),
            ("SOAP-ENV element among members",
             b"<nsquenlar:s-op-clear><SOAP-ENV:x>3</SOAP-ENV:x></nsquenlar:s-op-clear>", b"", "SOAP-ENV:Client",
             "mismatch"),
            ("count above 100000",
             b'<nsquenlar:clientconnect2><siaDefaultEnable SOAP-ENC:arrayType="xsd:int[100001]"></siaDefaultEnable>'
             b"</nsquenlar:clientconnect2>", b"", "SOAP-ENV:Client", "occurrence"),
            ("array of another item type",
             b'<nsquenlar:clientconnect2><siaDefaultEnable SOAP-ENC:arrayType="xsd:double[1]"><item>1</item>'
             b"</siaDefaultEnable></nsquenlar:clientconnect2>", b"", "SOAP-ENV:Client", "array type mismatch"),
            ("position outside the array",
             b'<nsquenlar:clientconnect2><siaDefaultEnable SOAP-ENC:arrayType="xsd:int[2]">'
             b'<item SOAP-ENC:position="[5]">9</item></siaDefaultEnable></nsquenlar:clientconnect2>', b"",
             "SOAP-ENV:Client", "out of bounds"),
            ("href to a missing attachment", b'<nsquenlar:putfile><data href="cid:none"/></nsquenlar:putfile>', b"",
             "SOAP-ENV:Client", "missing attachment"),
        ]
        for name, body, header, code, text in cases:
            with self.subTest(name):
                before = len(self.server.records())
                with self.server.connect() as sock:
                    sock.sendall(request_bytes(soap_dime(body, header), keep_alive=True))
                    message, _ = read_message(sock)
                    self.assertEqual(message.status, 500)
                    _, env = read_soap(self, message)
                    fault = env.fault()
                    self.assertEqual(fault.get("faultcode"), code)
                    self.assertIn(text, fault.get("faultstring"))
                    # After a fault the connection closes, keep-alive or not.
                    self.assertEqual(message.headers.get("connection"), "close")
                    self.assertTrue(is_closed(sock))
                self.assertEqual(len(self.server.records()), before, "no server function ran")

    def test_count_of_100000_accepted(self):
        message = self.server.exchange(soap_dime(
            b'<nsquenlar:clientconnect2><siaDefaultEnable SOAP-ENC:arrayType="xsd:int[100000]"><item>7</item>'
            b"</siaDefaultEnable></nsquenlar:clientconnect2>"))
        self.assertEqual(message.status, 200)
        items = self.last_record("clientconnect2")["siaDefaultEnable"]
        self.assertEqual(len(items), 100000)
        self.assertEqual((items[0], items[-1]), (7, 0))

    def test_envelope_forms(self):
        with self.subTest("header entries are skipped"):
            self.serve("echo", header=b'<SOAP-ENV:Header><h:x xmlns:h="urn:h">1</h:x></SOAP-ENV:Header>')
        with self.subTest("empty request element with children"):
            env = self.serve("isalive", [("unexpected", "int", 1)])
            self.assertEqual(env.element.tag, "{%s}isaliveResponse" % TL)
        with self.subTest("default namespace"):
            message = self.server.exchange(soap_dime(b'<echo xmlns="http://ticket-link"/>'))
            self.assertEqual(message.status, 200)
            self.assertEqual(read_soap(self, message)[1].element.tag, "{%s}echoResponse" % TL)
        with self.subTest("other prefix bound to the service namespace"):
            message = self.server.exchange(soap_dime(b'<q:echo xmlns:q="http://ticket-link"/>'))
            self.assertEqual(message.status, 200)
        with self.subTest("multi-reference"):
            message = self.server.exchange(soap_dime(
                b'<nsquenlar:s-op-clear><iTicketType href="#r1"/><iTicketId>2</iTicketId></nsquenlar:s-op-clear>'
                b'<x id="r1">7</x>'))
            self.assertEqual(message.status, 200)
            self.assertEqual(self.last_record("s-op-clear"), {"cRemoteEndpoint": None, "iTicketType": 7, "iTicketId": 2})
        with self.subTest("plain SOAP without DIME"):
            message = self.server.exchange(envelope(b"<nsquenlar:echo/>"), content_type="text/xml; charset=utf-8")
            self.assertEqual(message.status, 200)
            read_soap(self, message)  # answered as DIME all the same
        with self.subTest("SOAP 1.2 envelope answered in SOAP 1.2"):
            message = self.server.exchange(envelope(b"<nsquenlar:isalive/>", env_ns=SOAP12_ENV),
                                           content_type="application/soap+xml; charset=utf-8")
            self.assertEqual(message.status, 200)
            read_soap(self, message, SOAP12_ENV)


class Attachments(JobServerTest):
    """DIME attachments in requests and answers."""

    OPTIONS = bytes.fromhex("0002000b") + b"/data/f.bin"
    rules = [
        {"op": "getfile", "match": {"cFilename": "named"},
         "answer": {"data": {"text": "hello", "id": "cid:abc", "type": "text/plain", "options": OPTIONS.hex()}}},
        {"op": "getfile", "match": {"cFilename": "unnamed"},
         "answer": {"data": {"hex": "00" * 7, "type": "application/octet-stream"}}},
        {"op": "getfile", "match": {"cFilename": "empty"},
         "answer": {"data": {"text": "", "id": "cid:e", "type": "application/octet-stream"}}},
        {"op": "getfile", "match": {"cFilename": "inline"}, "answer": {"data": {"text": "hello"}}},
    ]

    def getfile(self, name):
        message = self.server.exchange(soap_dime(request_element("getfile", [("cFilename", "str", name)])))
        self.assertEqual(message.status, 200)
        records, env = read_soap(self, message)
        data = list(env.element)
        self.assertEqual([d.tag for d in data], ["data"])
        return records, data[0]

    def test_answer_attachment_with_id_and_options(self):
        records, data = self.getfile("named")
        self.assertEqual(len(records), 2)
        self.assertEqual(data.attrib, {"href": "cid:abc"})
        self.assertIsNone(data.text, "an attachment's element is empty")
        att = records[1]
        self.assertEqual((att.tnf, att.id, att.type, att.options, att.data),
                         (TNF_MEDIA, b"abc", b"text/plain", self.OPTIONS, b"hello"))

    def test_answer_attachment_without_id(self):
        records, data = self.getfile("unnamed")
        self.assertEqual(len(records), 2)
        href = data.get("href")
        self.assertTrue(href.startswith("cid:id") and href[6:].isdigit(), href)
        self.assertEqual(records[1].id, href[4:].encode(), "the record takes the id without cid:")
        self.assertEqual((records[1].type, records[1].options, records[1].data),
                         (b"application/octet-stream", b"", b"\0" * 7))

    def test_empty_attachment(self):
        records, data = self.getfile("empty")
        self.assertEqual(data.attrib, {"href": "cid:e"})
        self.assertEqual((records[1].id, records[1].data), (b"e", b""))

    def test_without_id_or_type_inline(self):
        records, data = self.getfile("inline")
        self.assertEqual(len(records), 1)
        self.assertEqual(data.attrib, {})
        self.assertEqual(base64.b64decode(data.text), b"hello")

    def test_request_attachment(self):
        options = bytes.fromhex("00020003") + b"a,b"
        body = soap_dime(b'<nsquenlar:putfile><iFiletype>3</iFiletype><data href="cid:att1"/></nsquenlar:putfile>',
                         attachments=[DimeRecord(b"\x00payload\xff", b"application/x-test", b"att1", options,
                                                 tnf=TNF_MEDIA)])
        message = self.server.exchange(body)
        self.assertEqual(message.status, 200)
        data = self.last_record("putfile")["data"]
        # The runtime keeps the href's form of the id.
        self.assertEqual(data, {"hex": b"\x00payload\xff".hex(), "size": 9, "id": "cid:att1",
                                "type": "application/x-test", "options": options.hex()})


class KeepAlive(JobServerTest):
    """Requests on one TCP connection, and when it closes."""

    def test_requests_share_one_connection(self):
        ops = ["echo", "isalive", "getinfo", "echo"]
        with self.server.connect() as sock:
            rest = b""
            for op in ops:
                sock.sendall(request_bytes(soap_dime(request_element(op, [])), keep_alive=True))
                message, rest = read_message(sock, rest)
                self.assertEqual(message.status, 200)
                self.assertEqual(message.headers.get("connection"), "keep-alive")
                self.assertEqual(read_soap(self, message)[1].element.tag, "{%s}%sResponse" % (TL, op))
            records = self.server.records()[-len(ops):]
            self.assertEqual([r["op"] for r in records], ops)
            self.assertEqual(len({r["connection"] for r in records}), 1, "one connection served them all")
            self.assertFalse(is_closed(sock, timeout=0.2), "the connection stays open")
        # Without keep-alive the server closes after its answer.
        with self.server.connect() as sock:
            sock.sendall(request_bytes(soap_dime(request_element("echo", []))))
            message, rest = read_message(sock)
            self.assertEqual(message.headers.get("connection"), "close")
            self.assertTrue(is_closed(sock))

    def test_echo_answers_the_callers_address(self):
        env = self.serve("echo")
        self.assertEqual(int(list(env.element)[0].text), 0x7F000001)


class ScriptedAnswers(JobServerTest):
    """The job server's rules: faults, delays, counts, matches."""

    rules = [
        {"op": "isalive", "answer": {"result": 2}},
        {"op": "isalive", "count": 1, "answer": {"result": 9}},
        {"op": "register", "fault": {"code": "receiver", "string": "Cannot open file", "detail": "why"}},
        {"op": "logout", "fault": {"code": "sender", "string": "Refused"}},
        {"op": "echo", "delay_ms": 300, "answer": {"result": 1}},
        {"op": "login", "answer": {"result": {"iUserID": 0}}},
        {"op": "login", "match": {"Login": {"cUserName": "admin", "cUserPassword": "secret"}},
         "answer": {"result": {"iUserID": 42, "iAccessLevel": 3}}},
        {"op": "sendcommand", "answer": {"result": {"command_reply": {"iParam0": 5, "iParam3": 1, "cPath1": "p"}}}},
    ]

    def result(self, env):
        return int(list(env.element)[0].text)

    def test_count_then_fallback(self):
        self.assertEqual(self.result(self.serve("isalive")), 9)
        self.assertEqual(self.result(self.serve("isalive")), 2)
        self.assertEqual(self.result(self.serve("isalive")), 2)

    def test_faults(self):
        fault = self.serve("register", expect_fault="SOAP-ENV:Server")
        self.assertEqual((fault["faultstring"], fault["detail"]), ("Cannot open file", "why"))
        fault = self.serve("logout", expect_fault="SOAP-ENV:Client")
        self.assertEqual(fault["faultstring"], "Refused")
        self.assertEqual(self.server.records()[-1]["op"], "logout", "a fault is recorded too")

    def test_delay(self):
        start = time.monotonic()
        self.assertEqual(self.result(self.serve("echo")), 1)
        self.assertGreaterEqual(time.monotonic() - start, 0.3)

    def test_match_and_password_never_recorded(self):
        login = [("Login", "login", {"cUserName": "admin", "cUserPassword": "secret"})]
        env = self.serve("login", login)
        self.assertEqual({c.tag: c.text for c in env.element}["iUserID"], "42")
        self.assertEqual(self.last_record("login")["Login"]["cUserPassword"], "***")
        login[0][2]["cUserPassword"] = "wrong"
        env = self.serve("login", login)
        self.assertEqual({c.tag: c.text for c in env.element}["iUserID"], "0")
        with open(self.server.record_path, "rb") as f:
            recorded_bytes = f.read()
        self.assertNotIn(b"secret", recorded_bytes)
        self.assertNotIn(b"wrong", recorded_bytes)

    def test_command_reply_passes_the_check(self):
        env = self.serve("sendcommand")
        block = base64.b64decode(list(env.element)[0].text)
        self.assertEqual(len(block), 540)
        magic, size, p0, p1, p2, p3 = struct.unpack("<4s5I", block[:24])
        self.assertEqual((magic, size, p0, p1, p3), (b"IIII", 540, 5, 0, 1))
        self.assertEqual(p3 ^ p2, 0xC0DE)
        self.assertEqual(block[24:26], b"p\0")

    def test_answer_from_file(self):
        path = os.path.join(self.server.dir.name, "answer.bin")
        with open(path, "wb") as f:
            f.write(b"\x00file\xff")
        self.assertTrue(self.server.command({"op": "getfile", "answer": {"data": {"file": path}}})["ok"])
        env = self.serve("getfile")
        self.assertEqual(base64.b64decode(list(env.element)[0].text), b"\x00file\xff")

    def test_bad_rules_refused(self):
        for rule in [{"op": "nosuchop"}, {"answer": {}}, {"op": "echo", "fault": {"code": "x"}},
                     {"op": "echo", "count": 0}, {"op": "echo", "typo": 1}, ["op"]]:
            with self.subTest(rule=rule):
                reply = self.server.command(rule)
                self.assertFalse(reply["ok"])
                self.assertTrue(reply["error"])


class BindingAsClient(unittest.TestCase):
    """The job server calls every operation on this peer: the request the
    binding writes, and how it reads a hand-built answer."""

    @classmethod
    def setUpClass(cls):
        cls.server = JobServer()
        cls.listener = socket.socket()
        cls.listener.bind(("127.0.0.1", 0))
        cls.listener.listen(4)
        cls.listener.settimeout(10)
        cls.url = "http://127.0.0.1:%d" % cls.listener.getsockname()[1]

    @classmethod
    def tearDownClass(cls):
        cls.listener.close()
        if cls.server.close() != 0:
            raise AssertionError("the job server did not end cleanly")

    def call(self, op, args, answer=None, read_reply=False):
        """Starts the call, takes its request, sends `answer` (raw HTTP) and
        returns (request message, the job server's result line)."""
        command = {"call": op, "url": self.url, "args": args, "read_reply": read_reply}
        self.server.proc.stdin.write((json.dumps(command) + "\n").encode())
        self.server.proc.stdin.flush()
        conn, _ = self.listener.accept()
        with conn:
            conn.settimeout(10)
            request, _ = read_message(conn)
            if answer is not None:
                conn.sendall(answer)
        return request, json.loads(self.server.proc.stdout.readline())

    def test_every_operation(self):
        for i, (op, members, out, out_kind) in enumerate(OPERATIONS):
            with self.subTest(op=op):
                args = {n: sample(k, i * 10 + j) for j, (n, k) in enumerate(members)}
                if op == "setmultipar-bs":
                    args["data"] = None  # the one optional data member: left out
                answer = None
                if out:
                    value = answer_of(i, out_kind)
                    if out_kind in CLASS_ELEMENTS:
                        element = to_xml("xsd:" + CLASS_ELEMENTS[out_kind], out_kind, value)
                    else:
                        tag = b"nsquenlar:" + op.encode() + b"Response"
                        element = b"<" + tag + b">" + to_xml(out, out_kind, value) + b"</" + tag + b">"
                    answer = response_bytes(soap_dime(element))
                request, result = self.call(op, args, answer)

                self.assertEqual(request.start, "POST / HTTP/1.1")
                self.assertEqual(request.headers.get("soapaction"), '""')
                self.assertEqual(request.headers.get("content-type"), "application/dime")
                records, env = read_soap(self, request)
                self.assertEqual(len(records), 1)
                self.assertEqual(env.element.tag, "{%s}%s" % (TL, op))
                written = [(n, k) for n, k in members if args.get(n) is not None]
                children = list(env.element)
                self.assertEqual([c.tag for c in children], [n for n, _ in written], "members in declaration order")
                for (n, k), c in zip(written, children):
                    self.assertEqual(from_xml(self, c, k), args[n], n)

                self.assertEqual(result["status"], 0, result)
                if out:
                    self.assertEqual(result["answer"], {out: parsed_answer(out_kind, answer_of(i, out_kind))})

    def test_null_and_empty_arrays(self):
        # A NULL item pointer: a plain empty element; no items: a count of 0.
        request, _ = self.call("m-op-create", {"ssaPartialTable": None}, b"")
        table = read_soap(self, request)[1].element.find("ssaPartialTable")
        self.assertEqual((table.tag, table.attrib, list(table)), ("ssaPartialTable", {}, []))
        request, _ = self.call("m-op-create", {"ssaPartialTable": []}, b"")
        table = read_soap(self, request)[1].element.find("ssaPartialTable")
        self.assertEqual(table.attrib, {"{%s}arrayType" % SOAP_ENC: "xsd:string[0]"})

    def test_text_bytes_travel_as_latin1(self):
        request, _ = self.call("command", {"cCommand": "\u00e4<"}, b"")
        records = parse_dime(self, request.body)
        self.assertIn(b"<cCommand>\xc3\xa4&lt;</cCommand>", records[0].data)

    def test_attachment_record(self):
        options = bytes.fromhex("00020005") + b"x,1,2"
        request, result = self.call("putfile", {"data": {"hex": "0102", "type": "application/octet-stream",
                                                         "options": options.hex()}}, b"")
        records, env = read_soap(self, request)
        self.assertEqual(len(records), 2)
        data = env.element.find("data")
        self.assertEqual((data.tag, data.text), ("data", None))
        href = data.get("href")
        self.assertTrue(href.startswith("cid:"), href)
        att = records[1]
        self.assertEqual((att.tnf, att.id, att.type, att.options, att.data),
                         (TNF_MEDIA, href[4:].encode(), b"application/octet-stream", options, b"\x01\x02"))

    def test_answer_fault(self):
        fault = (b"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Cannot create file"
                 b"</faultstring><detail>d</detail></SOAP-ENV:Fault>")
        _, result = self.call("putfile", {}, response_bytes(soap_dime(fault), "500 Internal Server Error"))
        self.assertNotEqual(result["status"], 0)
        self.assertEqual(result["answer"], {"result": 0}, "the output keeps its default")
        self.assertEqual(result["fault"]["string"], "Cannot create file")

    def test_wrong_response_element(self):
        _, result = self.call("echo", {}, response_bytes(soap_dime(b"<nsquenlar:isaliveResponse>"
                                                                   b"<result>5</result></nsquenlar:isaliveResponse>")))
        self.assertNotEqual(result["status"], 0)
        self.assertEqual(result["answer"], {"result": 0})

    def test_one_way_reply_read_on_request(self):
        fault = (b"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>Request refused"
                 b"</faultstring></SOAP-ENV:Fault>")
        cases = [
            # name, the raw answer, reply_status, fault string
            ("fault", response_bytes(soap_dime(fault), "500 Internal Server Error"), 1, "Request refused"),
            ("accepted", b"HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 0, None),
            ("empty 200", b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 0, None),
            ("closed with no answer", b"", -1, None),
        ]
        for name, answer, reply_status, text in cases:
            with self.subTest(name):
                _, result = self.call("clientconnect2a", {}, answer, read_reply=True)
                self.assertEqual(result["status"], 0, "sending succeeded")
                self.assertEqual(result["reply_status"], reply_status, result)
                if text:
                    self.assertEqual(result["fault"]["string"], text)

    def test_one_way_reads_no_answer(self):
        # The call returns once the request is sent, though nothing comes back.
        request, result = self.call("clientconnect2a", {"iNotificationID": 3}, None)
        self.assertEqual(result["status"], 0)
        self.assertIsNone(result["answer"])
        self.assertEqual(read_soap(self, request)[1].element.tag, "{%s}clientconnect2a" % TL)


def main():
    global JOBSERVER
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    JOBSERVER = sys.argv.pop(1)
    unittest.main(verbosity=1)


if __name__ == "__main__":
    main()
