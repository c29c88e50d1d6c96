# Sourced by the benchmark scripts: start and stop a stand-in service on a
# free port. Needs $bin (the build's bin folder); sets $port and $service_pid.
service_pid=
stop_service() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  service_pid=
}
start_service() {
  coproc SERVICE { exec "$bin/trivenna-service" --port 0 "$@"; }
  service_pid=$SERVICE_PID
  read -r port <&"${SERVICE[0]}"
}
