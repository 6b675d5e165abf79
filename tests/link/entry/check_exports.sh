#!/bin/sh
# Fails unless the library exports exactly its entry function and the
# callbacks that the gSOAP runtime (libgsoap++.so) resolves in the binding.
set -eu
lib=$1
expected='ComGetInterface
_Z13soap_getfaultP4soap
_Z13soap_putfaultP4soap
_Z14soap_faultcodeP4soap
_Z14soap_getheaderP4soap
_Z14soap_putheaderP4soap
_Z16soap_faultdetailP4soap
_Z16soap_faultstringP4soap
_Z17soap_fault_detailP4soap
_Z17soap_fault_stringP4soap
_Z17soap_faultsubcodeP4soap
_Z18soap_fault_subcodeP4soap
_Z19soap_serializefaultP4soap
_Z20soap_serializeheaderP4soap
namespaces
soap_delelement
soap_dupelement
soap_getelement
soap_markelement
soap_putelement'
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[A-Za-z]$/ {print $3}' |
  grep -v -E '^_(init|fini|edata|end|_bss_start)$' | sort -u)
wanted=$(printf '%s\n' "$expected" | sort -u)
if [ "$symbols" != "$wanted" ]; then
  echo "exported symbols differ from the allowed list (< missing, > unexpected):"
  printf '%s\n' "$wanted" >"${TMPDIR:-/tmp}/exports.$$.want"
  printf '%s\n' "$symbols" >"${TMPDIR:-/tmp}/exports.$$.have"
  diff "${TMPDIR:-/tmp}/exports.$$.want" "${TMPDIR:-/tmp}/exports.$$.have" || true
  rm -f "${TMPDIR:-/tmp}/exports.$$.want" "${TMPDIR:-/tmp}/exports.$$.have"
  exit 1
fi
# Every symbol of the binding that the runtime leaves undefined must be among
# them, or a host could not load the library.
runtime=$(ldd "$lib" | awk '/libgsoap\+\+/ {print $3}')
[ -n "$runtime" ] || { echo "not linked against libgsoap++.so"; exit 1; }
for s in $(nm -D --undefined-only "$runtime" | awk '{print $2}' | grep -E '^(namespaces|soap_|_Z[0-9]+soap_)'); do
  printf '%s\n' "$wanted" | grep -qx "$s" || { echo "runtime needs $s, which is not exported"; exit 1; }
done
