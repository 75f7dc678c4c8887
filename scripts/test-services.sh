# Sourced by scripts/test: starts and stops the peers that the integration tests need, and
# exports where the tests find them. Each service is one pair of functions in scripts/services/,
# named start_<service> and stop_<service>.

test_services=()
for service_file in "$(dirname "${BASH_SOURCE[0]}")"/services/*.sh; do
  [[ -e "$service_file" ]] || continue
  source "$service_file"
  test_services+=("$(basename "$service_file" .sh)")
done

start_test_services() {
  local s
  for s in "${test_services[@]}"; do "start_${s}"; done
}

stop_test_services() {
  local s
  for s in "${test_services[@]}"; do "stop_${s}" || true; done
}
