#!/usr/bin/env bash
# Builds what the test machine boots, from Debian packages, into a cache folder:
#   vmlinux        the kernel of the package linux-image-amd64 depends on, uncompressed (QEMU
#                  starts it at its PVH entry, without the decompressor: about twice as fast)
#   initrd.cpio.gz busybox-static, the modules the scenarios use, tests/vm/init and the helper
#                  that makes /dev/serial/by-id links (tests/vm/serial-links, run by mdev)
#   ready          the kernel's version, written last: the machine is complete
# The kernel package is downloaded and unpacked, never installed.
#   tests/vm/build-machine.sh CACHE_DIR
# Exit status 77 (a skip) when this machine cannot build it, with the reason; CI=true makes that a
# failure, as everywhere in the suite.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${1:?usage: build-machine.sh CACHE_DIR}

# The modules the scenarios load, their dependencies found from the modules themselves.
MODULES=(virtio_pci virtio_console 9pnet_virtio 9p xhci_pci ftdi_sio cdc_acm dummy_hcd
  libcomposite usb_f_acm uinput evdev)

cannot() {
  echo "The test machine cannot be built here: $*" >&2
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 77
}

for tool in qemu-system-x86_64 busybox apt-get dpkg-deb xz zstd; do
  command -v "$tool" >/dev/null || cannot "$tool is missing (./test installs it: run ./test once)"
done
busybox_bin=$(command -v busybox)
dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q 'install ok installed' ||
  cannot "busybox-static is not installed (./test installs it)"

# The kernel package linux-image-amd64 depends on, such as linux-image-6.1.0-59-amd64.
kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1)
[ -n "$kernel_pkg" ] || cannot "apt-cache knows no linux-image-amd64 (run apt-get update)"
version=${kernel_pkg#linux-image-}
stamp=$version-$(sha256sum "$HERE/init" "$HERE/serial-links" "$0" | sha256sum | cut -c1-12)
if [ "$(cat "$CACHE/ready" 2>/dev/null)" = "$stamp" ]; then exit 0; fi

mkdir -p "$CACHE"
work=$(mktemp -d "$CACHE/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Building the test machine from $kernel_pkg in $CACHE"
(cd "$work" && apt-get download -q "$kernel_pkg" >/dev/null 2>"$work/download.log") ||
  cannot "apt-get download $kernel_pkg failed: $(tail -n 3 "$work/download.log")"
dpkg-deb -x "$work"/"$kernel_pkg"_*.deb "$work/pkg"

# The uncompressed kernel: find the compressed payload inside vmlinuz by its magic, decompress
# from each candidate offset until an ELF comes out.
vmlinuz=$work/pkg/boot/vmlinuz-$version
extract_vmlinux() {
  local magic=$1 decompress=$2 offset
  for offset in $(LC_ALL=C grep -obUaP "$magic" "$vmlinuz" | cut -d: -f1); do
    tail -c +$((offset + 1)) "$vmlinuz" | $decompress >"$work/vmlinux" 2>/dev/null || true
    if [ "$(head -c 4 "$work/vmlinux" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then return 0; fi
  done
  return 1
}
extract_vmlinux '\xFD7zXZ\x00' 'xz -dc' || extract_vmlinux '\x28\xB5\x2F\xFD' 'zstd -dc' ||
  extract_vmlinux '\x1F\x8B\x08' 'gzip -dc' || cannot "no kernel found inside $vmlinuz"

# The initramfs: busybox, the modules and their dependencies, the init script.
root=$work/root
moddir=lib/modules/$version
# Where the package keeps them: /lib, or /usr/lib in the packages of merged-/usr releases.
pkgmods=$work/pkg/$moddir
[ -d "$pkgmods" ] || pkgmods=$work/pkg/usr/$moddir
[ -d "$pkgmods" ] || cannot "$kernel_pkg holds no modules in /lib/modules or /usr/lib/modules"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,host,run,"$moddir"}
cp "$busybox_bin" "$root/bin/busybox"
for applet in sh mount mkdir modprobe ip cat echo poweroff sleep chroot ls ln readlink rm tr sed mdev; do
  ln -s busybox "$root/bin/$applet"
done
declare -A copied=()
add_module() {
  local name=${1//-/_} file dep
  [ -n "${copied[$name]:-}" ] && return 0
  file=$(find "$pkgmods/kernel" -name "$name.ko*" -o -name "${name//_/-}.ko*" | head -n 1)
  if [ -z "$file" ] && grep -q "/${name}.ko\|/${name//_/-}.ko" "$pkgmods/modules.builtin"; then
    return 0  # built into the kernel
  fi
  [ -n "$file" ] || cannot "module $name is not in $kernel_pkg"
  copied[$name]=1
  mkdir -p "$root/$moddir/kernel"
  # Newer kernel packages compress their modules; the machine gets them plain, so that busybox
  # loads them and their dependencies can be read.
  local plain=$root/$moddir/kernel/$(basename "$file")
  case "$file" in
    *.ko.xz) plain=${plain%.xz}; xz -dc "$file" >"$plain" ;;
    *.ko.zst) plain=${plain%.zst}; zstd -qdc "$file" >"$plain" ;;
    *.ko.gz) plain=${plain%.gz}; gzip -dc "$file" >"$plain" ;;
    *) cp "$file" "$plain" ;;
  esac
  for dep in $(tr '\0' '\n' <"$plain" | sed -n 's/^depends=//p' | tr ',' ' '); do add_module "$dep"; done
}
for m in "${MODULES[@]}"; do add_module "$m"; done
cp "$pkgmods"/modules.{builtin,order} "$root/$moddir/"
busybox depmod -b "$root" "$version"
install -m 755 "$HERE/init" "$root/init"
install -m 755 "$HERE/serial-links" "$root/bin/serial-links"
# mdev only runs serial-links for USB serial ports; devtmpfs makes and removes every node ("!").
mkdir -p "$root/etc"
printf '%s\n' 'tty(USB|ACM)[0-9]+ 0:0 660 ! */bin/serial-links' '.* 0:0 660 !' >"$root/etc/mdev.conf"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.cpio.gz"

mv "$work/vmlinux" "$CACHE/vmlinux"
mv "$work/initrd.cpio.gz" "$CACHE/initrd.cpio.gz"
echo "$stamp" >"$CACHE/ready"
echo "Test machine ready: kernel $version"
