#!/bin/sh
# Installs the project's git hooks (scripts/git-hooks/) into the clone's hooks folder, as the build's
# configure step does. Each installed hook runs the hook of the checkout it is called in, so a change
# to scripts/git-hooks/ takes effect without installing again.
#   scripts/install_git_hooks.sh [ROOT]
# Left alone: a folder that is no git clone of its own (a linked worktree shares its hooks with its
# main checkout, whose build installs them), a clone whose core.hooksPath names hooks of its own, and a
# hook of the same name that this script did not write. Always exits 0: hooks are a help, not a
# condition of the build.
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" 2>/dev/null || exit 0
command -v git >/dev/null 2>&1 || exit 0
git_dir=$(git rev-parse --absolute-git-dir 2>/dev/null) || exit 0
common_dir=$(cd "$(git rev-parse --git-common-dir)" && pwd)
if [ "$git_dir" != "$common_dir" ]; then
  echo "install_git_hooks: $root is a linked worktree; the hooks are installed by its main checkout's build"
  exit 0
fi
if [ -n "$(git config --get core.hooksPath)" ]; then
  echo "install_git_hooks: core.hooksPath is set; add scripts/git-hooks/ to those hooks yourself"
  exit 0
fi
marker="# Installed by scripts/install_git_hooks.sh"
mkdir -p "$git_dir/hooks"
for hook in "$root"/scripts/git-hooks/*; do
  [ -f "$hook" ] || continue
  name=$(basename "$hook")
  target="$git_dir/hooks/$name"
  if [ -e "$target" ] && ! grep -qF "$marker" "$target"; then
    echo "install_git_hooks: $target is not ours; left as it is"
    continue
  fi
  tmp="$target.tmp.$$"
  cat >"$tmp" <<HOOK
#!/bin/sh
$marker: runs the project's $name hook of this checkout.
hook="\$(git rev-parse --show-toplevel)/scripts/git-hooks/$name"
[ -x "\$hook" ] || exit 0
exec "\$hook" "\$@"
HOOK
  chmod +x "$tmp" && mv "$tmp" "$target"
done
exit 0
