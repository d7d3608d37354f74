#!/bin/sh
# Installs the other player the interpreter benchmark compares against (bench/avm1_bench.sh):
# Debian's chromium (and node/npm when missing), then @ruffle-rs/ruffle and puppeteer-core
# from the npm registry into $RUFFLE_DIR. puppeteer-core never downloads a browser; the
# benchmark drives /usr/bin/chromium. Run as root on Debian 12.
set -e
RUFFLE_DIR="${RUFFLE_DIR:-$HOME/.cache/quorvane-peer}"
RUFFLE_VERSION="${RUFFLE_VERSION:-0.6.0}"
PUPPETEER_VERSION="${PUPPETEER_VERSION:-24.43.1}"
if ! command -v chromium >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  apt-get update
  command -v node >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y nodejs npm
  command -v chromium >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y chromium fonts-liberation
fi
mkdir -p "$RUFFLE_DIR"
cd "$RUFFLE_DIR"
[ -f package.json ] || npm init -y >/dev/null
PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund \
  "@ruffle-rs/ruffle@$RUFFLE_VERSION" "puppeteer-core@$PUPPETEER_VERSION"
echo "RUFFLE_NODE_MODULES=$RUFFLE_DIR/node_modules"
